// The headers of the DIB form: a 40-byte info header or a 12-byte core header, followed by
// its colour table (or, for 16 and 32 bits with bit fields, three channel masks).
#ifndef NY_CODEONE_DIB_HEADER_H
#define NY_CODEONE_DIB_HEADER_H

#include "frame/call.h"
#include "frame/dib.h"

#include <cstdint>

namespace ny::codeone {

// The fields of a 40-byte info header or a 12-byte core header.
struct DibHeader {
    uint32_t size = 0;
    int64_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = 0, coloursUsed = 0;
    const uint8_t* table = nullptr; // colour table or masks, right behind the header

    bool core() const { return size == 12; }
    bool bitFields() const { return compression == frame::BiBitfields; }
    // Channel mask i (red, green, blue) of a bit-fields header: the words right behind it.
    uint32_t mask(int i) const;
    bool bottomUp() const { return core() || height >= 0; }
    bool depthSupported() const {
        switch (bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            return compression == frame::BiRgb;
        case 16:
        case 32:
            return !core() && (compression == frame::BiRgb || compression == frame::BiBitfields);
        default:
            return false;
        }
    }
};

DibHeader readDibHeader(const void* header);

// The colour table of a palette DIB (1, 4, 8 bits) as 2, 16 or 256 entries.
void dibPalette(const DibHeader& d, NyRgbQuad out[256]);

// The DIB form's working descriptor: sizes from the header, rows padded to 32 bits, pixels,
// handle, resolutions and bit order from the caller's descriptor, polarity of 1-bit pictures
// from the colour table.
frame::Status dibImage(frame::Call& call, const ImageDescriptor& caller);

} // namespace ny::codeone

#endif
