// Lengths in pixels, hundredths of an inch or millimetres, and colours matched to palettes.
#pragma once

#include <cstdint>

#include "frame/palette.h"
#include "nyvorn/common.h"

namespace ny::frame {

// A length given in unit 1 or 2 while the horizontal resolution is 0.
inline constexpr uint32_t StatusNoResolution = 27;

enum Unit : uint32_t { UnitPixels = 0, UnitHundredthsInch = 1, UnitMillimetres = 2 };

// a * b / c with the exact product, rounded half away from zero; -1 when c is 0 or the quotient
// does not fit 32 bits.
int32_t mulDivRound(int32_t a, int32_t b, int32_t c);

// Unit 1: v * res / 100; unit 2: v * res * 10 / 254; any other unit: v unchanged.
int32_t toPixels(int32_t v, uint32_t unit, int32_t res);
int32_t fromPixels(int32_t p, uint32_t unit, int32_t res);
inline bool needsResolution(uint32_t unit) {
    return unit == UnitHundredthsInch || unit == UnitMillimetres;
}

// Resolutions of a working descriptor (flag bits already cleared): the vertical one falls back to
// the horizontal one when it is 0.
inline int32_t horizontalResolution(const ImageDescriptor& image) {
    return static_cast<int32_t>(image.XResolution & NY_RESOLUTION_MASK);
}
inline int32_t verticalResolution(const ImageDescriptor& image) {
    return image.YResolution ? static_cast<int32_t>(image.YResolution) : horizontalResolution(image);
}

// Colour values are 0x00BBGGRR; the top byte takes no part (colourDistance: frame/palette.h).
inline uint32_t colourOf(const NyRgbQuad& q) {
    return q.Red | q.Green << 8 | uint32_t(q.Blue) << 16;
}

struct ColourPair {
    uint32_t dark;
    uint32_t light;
};
// The palette entries nearest to the two colours (ties to the lowest index, an exact match at
// once). count is 2, 16 or 256; for any other count the colours come back as they are.
ColourPair nearestColours(const NyRgbQuad* palette, uint32_t count, uint32_t dark, uint32_t light);

// A colour 0x00BBGGRR as the pixel of a direct-colour image. Without masks: 16 bits 5-5-5, 24 and
// 32 bits 0x00RRGGBB (stored blue, green, red, 0). With masks (red, green, blue): each component
// is scaled to the width of its mask, from its lowest to its highest set bit, and put in place;
// the bits that a mask with holes leaves out stay clear, so the top bit of every field still says
// whether the component is in its upper half.
uint32_t directPixel(uint32_t colour, int bitsPerPixel, const uint32_t* masks);

} // namespace ny::frame
