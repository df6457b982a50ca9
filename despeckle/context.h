// The state of one despeckle call, shared by the driver, the crop and the speck filter: the driver
// fills it from the working descriptor and the caller's record, the stages read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ny::despeckle {

// The record after normalisation: fields that Length did not cover hold their defaults, the
// switches are true only for 1, an unknown mode is 0 and an unknown unit is pixels.
struct Settings {
    uint32_t top = 0, left = 0, right = 0, bottom = 0;
    bool despeckle = false;
    uint8_t speckMode = 1;
    bool crop = false;
    uint8_t units = 1;
    uint8_t components = 0; // NY_DSPK_REMOVE_COMPONENTS | NY_DSPK_FILL_HOLES | NY_DSPK_ALONE; others cleared
    uint16_t speckSize = 0;
    uint8_t aloneWithin = 2; // how many speck sizes around a speck must be free of other ink
};

struct Context {
    uint32_t width = 0;    // pixels per row
    uint32_t rowBytes = 0; // (width + 7) / 8: the bytes of a row that hold pixels
    std::ptrdiff_t stride = 0;
    uint32_t workRows = 0;                     // Height when 0 < Height <= Rows, otherwise Rows
    uint32_t xResolution = 0, yResolution = 0; // dots per inch; yResolution already falls back
    bool lsbFirst = false;                     // only 1 means least significant bit first
    bool paperIsOne = true;                    // only 0 means a set bit is ink
    uint8_t paper = 0xFF;                      // the byte of eight paper pixels
    uint8_t* firstRow = nullptr;
    Settings settings;

    uint8_t* row(uint32_t y) const { return firstRow + std::ptrdiff_t(y) * stride; }
};

} // namespace ny::despeckle
