// Pixel values of colours. Palette images take the entry nearest to the colour (the shared
// nearest-colour search); direct-colour images take the colour packed as the format stores it.
#include "palette.h"

#include "frame/units.h"

#include <bit>

namespace ny::codeone {
namespace {

// Red, green, blue of each entry of the 16-colour palette.
constexpr uint8_t kClassic16[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr uint8_t kBlueLevels[4] = {0, 64, 128, 255};
constexpr uint8_t kLevels8[8] = {0, 32, 64, 96, 128, 160, 192, 255};

// A colour component 0-255 scaled into the bits of mask.
uint32_t intoMask(uint32_t component, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t field = mask >> shift;
    const int width = int(std::bit_width(field));
    const uint32_t top = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const uint32_t scaled = uint32_t((uint64_t(component) * top + 127) / 255);
    return (scaled << shift) & mask;
}

} // namespace

void fixedPalette(int bitsPerPixel, NyRgbQuad palette[256]) {
    if (bitsPerPixel == 4) {
        for (int i = 0; i < 16; ++i) palette[i] = {kClassic16[i][2], kClassic16[i][1], kClassic16[i][0], 0};
    } else if (bitsPerPixel == 8) {
        for (int i = 0; i < 256; ++i)
            palette[i] = {kBlueLevels[i % 4], kLevels8[i / 4 % 8], kLevels8[i / 32], 0};
    }
}

uint32_t pixelValue(const PixelFormat& format, uint32_t colour) {
    const uint32_t red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
    switch (format.bitsPerPixel) {
    case 4:
    case 8: {
        const uint32_t count = 1u << format.bitsPerPixel;
        return frame::nearestColours(format.palette, count, colour, colour).dark;
    }
    case 16:
        if (format.masks)
            return intoMask(red, format.redMask) | intoMask(green, format.greenMask) |
                   intoMask(blue, format.blueMask);
        return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
    case 32:
        if (format.masks)
            return intoMask(red, format.redMask) | intoMask(green, format.greenMask) |
                   intoMask(blue, format.blueMask);
        return red << 16 | green << 8 | blue;
    case 24:
        return red << 16 | green << 8 | blue;
    default:
        return 0;
    }
}

} // namespace ny::codeone
