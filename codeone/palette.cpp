// Pixel values of colours. Palette images take the entry nearest to the colour (the shared
// nearest-colour search); direct-colour images take the colour packed as the format stores it.
#include "palette.h"

#include "frame/palette.h"
#include "frame/units.h"

namespace ny::codeone {
namespace {

constexpr uint8_t kBlueLevels[4] = {0, 64, 128, 255};
constexpr uint8_t kLevels8[8] = {0, 32, 64, 96, 128, 160, 192, 255};

} // namespace

void fixedPalette(int bitsPerPixel, NyRgbQuad palette[256]) {
    if (bitsPerPixel == 4) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t c = frame::kStandardColours[i];
            palette[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
        }
    } else if (bitsPerPixel == 8) {
        for (int i = 0; i < 256; ++i)
            palette[i] = {kBlueLevels[i % 4], kLevels8[i / 4 % 8], kLevels8[i / 32], 0};
    }
}

uint32_t pixelValue(const PixelFormat& format, uint32_t colour) {
    switch (format.bitsPerPixel) {
    case 4:
    case 8: {
        const uint32_t count = 1u << format.bitsPerPixel;
        return frame::nearestColours(format.palette, count, colour, colour).dark;
    }
    case 16:
    case 24:
    case 32: {
        // 24-bit pixels have no masks.
        const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
        return frame::directPixel(colour, format.bitsPerPixel,
                                  format.masks && format.bitsPerPixel != 24 ? masks : nullptr);
    }
    default:
        return 0;
    }
}

} // namespace ny::codeone
