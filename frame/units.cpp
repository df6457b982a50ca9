#include "frame/units.h"

#include <bit>

#include "platform/platform.h"

namespace ny::frame {

int32_t mulDivRound(int32_t a, int32_t b, int32_t c) {
    return platform::mulDiv(a, b, c);
}

namespace {

// numerator / divisor rounded half away from zero, as mulDivRound rounds; -1 when the divisor is
// 0 or the quotient does not fit 32 bits. The millimetre conversions scale the resolution by 10,
// which a resolution above 214,748,364 dpi no longer fits in 32 bits: they work in 64.
int32_t roundedQuotient(int64_t numerator, int64_t divisor) {
    if (divisor == 0) return -1;
    const bool negative = (numerator < 0) != (divisor < 0);
    const uint64_t magnitude = numerator < 0 ? 0 - uint64_t(numerator) : uint64_t(numerator);
    const uint64_t by = divisor < 0 ? 0 - uint64_t(divisor) : uint64_t(divisor);
    const uint64_t quotient = (magnitude + by / 2) / by;
    if (quotient > (negative ? 0x8000'0000ull : 0x7FFF'FFFFull)) return -1;
    return negative ? static_cast<int32_t>(-int64_t(quotient)) : static_cast<int32_t>(quotient);
}

constexpr int64_t kTenthsMillimetrePerInch = 254;

} // namespace

int32_t toPixels(int32_t v, uint32_t unit, int32_t res) {
    switch (unit) {
    case UnitHundredthsInch:
        return mulDivRound(v, res, 100);
    case UnitMillimetres: {
        // |v * res| is below 2^62, so ten times it fits 64 bits whenever the quotient can fit 32.
        const int64_t product = int64_t(v) * res;
        if (product > INT64_MAX / 10 || product < INT64_MIN / 10) return -1;
        return roundedQuotient(product * 10, kTenthsMillimetrePerInch);
    }
    default:
        return v;
    }
}

int32_t fromPixels(int32_t p, uint32_t unit, int32_t res) {
    switch (unit) {
    case UnitHundredthsInch:
        return mulDivRound(p, 100, res);
    case UnitMillimetres:
        return roundedQuotient(int64_t(p) * kTenthsMillimetrePerInch, int64_t(res) * 10);
    default:
        return p;
    }
}

namespace {

uint32_t nearest(const NyRgbQuad* palette, uint32_t count, uint32_t colour) {
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = colourDistance(colourOf(palette[i]), colour);
        if (d == 0) return i;
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// A component 0-255 scaled to the width of mask (lowest to highest set bit) and put in place.
uint32_t intoMask(uint32_t component, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::bit_width(mask >> shift);
    const uint32_t top = width >= 32 ? 0xFFFF'FFFFu : (1u << width) - 1;
    const auto scaled = static_cast<uint32_t>((uint64_t(component) * top + 127) / 255);
    return scaled << shift & mask;
}

} // namespace

uint32_t directPixel(uint32_t colour, int bitsPerPixel, const uint32_t* masks) {
    const uint32_t red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
    if (masks) return intoMask(red, masks[0]) | intoMask(green, masks[1]) | intoMask(blue, masks[2]);
    if (bitsPerPixel == 16) return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
    return red << 16 | green << 8 | blue;
}

ColourPair nearestColours(const NyRgbQuad* palette, uint32_t count, uint32_t dark, uint32_t light) {
    if (count != 2 && count != 16 && count != 256) return {dark, light};
    return {nearest(palette, count, dark), nearest(palette, count, light)};
}

} // namespace ny::frame
