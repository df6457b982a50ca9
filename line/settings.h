// The values of one line removal call, read from the caller's LineParams.
#pragma once

#include <cstdint>

namespace ny::line {

struct Settings {
    std::uint16_t minHorizontalLength = 80;
    std::uint16_t minVerticalLength = 80;
    std::uint8_t directions = 3; // long-line pass: bit 0 horizontal, bit 1 vertical (0 read as 3)
    bool keepStrokes = true;
    float longLineRatio = 10.0f;
    float fragmentRatio = 1.0f;
    std::uint32_t passes = 3; // bit 0 fragment pass, bit 1 long-line pass
    std::uint16_t minRunLength = 32;
    std::uint8_t maxThickness = 0; // 0: no bound
    bool keepTouching = false;     // Options: NY_LINE_KEEP_TOUCHING
    bool keepPictures = false;     // Options: NY_LINE_KEEP_PICTURES
    bool keepBeams = false;        // Options: NY_LINE_KEEP_BEAMS
};

// Reads a record of any Length: a field counts only when Length covers all its bytes. Uncovered
// fields at offsets 4 to 19 keep the initialiser's defaults; uncovered fields from offset 20 on take
// the short-record values (Passes 2, MinRunLength 5, FragmentRatio = LongLineRatio).
Settings readSettings(const void* record);

} // namespace ny::line
