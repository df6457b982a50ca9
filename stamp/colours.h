// The pixel values the text and its cell are written with.
#pragma once

#include <cstdint>

#include "nyvorn/common.h"

namespace ny::stamp {

struct PixelValues {
    uint32_t ink;   // text pixels
    uint32_t paper; // cell pixels
};

// Whether the module can address a DIB's pixels: uncompressed, or bit fields for 16 and 32 bits.
bool dibReadable(const NyBitmapInfoHeader& header);

// A 1-bit descriptor image: the palette is black and white, in the order PaperIsOne gives.
PixelValues descriptorValues(const ImageDescriptor& image, uint32_t textColour, uint32_t backColour);

// A DIB: palette indices for 1, 4 and 8 bits (the colour table 40 bytes after the header, with
// biClrUsed entries when that is nonzero and not above 2^bits); for 16, 24 and 32 bits the colours
// as pixels of the header's format.
PixelValues dibValues(const NyBitmapInfoHeader& header, uint32_t textColour, uint32_t backColour);

// A colour 0x00BBGGRR as a pixel: 16 bits 5-5-5 (masks null) or per the red, green and blue masks;
// 24 and 32 bits 0x00RRGGBB (stored blue, green, red, 0) or per the masks.
uint32_t pixelOf(uint32_t colour, int bits, const uint32_t* masks);

} // namespace ny::stamp
