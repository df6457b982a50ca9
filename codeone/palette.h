// The pixel values of dark and light modules for every depth.
#ifndef NY_CODEONE_PALETTE_H
#define NY_CODEONE_PALETTE_H

#include "nyvorn/common.h"

#include <cstdint>

namespace ny::codeone {

// What the pixel format of the image says about colours: its palette (1, 4 and 8 bits; always
// the full 2, 16 or 256 entries) or, for 16 and 32 bits, the channel masks.
struct PixelFormat {
    int bitsPerPixel = 1;
    NyRgbQuad palette[256] = {};
    bool masks = false; // 16 and 32 bits: redMask, greenMask, blueMask apply
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// The fixed palettes of images that bring none: 16 colours for 4 bits per pixel (the classic
// dark and bright colours), 256 for 8 bits (index = blue level + 4 * green level + 32 * red
// level, blue levels 0, 64, 128, 255 and green and red levels 0, 32, ..., 192, 255).
void fixedPalette(int bitsPerPixel, NyRgbQuad palette[256]);

// The pixel value of a colour 0x00BBGGRR: the nearest palette index for 4 and 8 bits; for 16
// bits 5-5-5 (or the masks); for 24 and 32 bits the bytes blue, green, red (and 0) in memory
// order, that is the little-endian value 0x00RRGGBB (or the masks for 32).
uint32_t pixelValue(const PixelFormat& format, uint32_t colour);

} // namespace ny::codeone

#endif
