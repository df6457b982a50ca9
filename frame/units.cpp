#include "frame/units.h"

#include "platform/platform.h"

namespace ny::frame {

int32_t mulDivRound(int32_t a, int32_t b, int32_t c) {
    return platform::mulDiv(a, b, c);
}

int32_t toPixels(int32_t v, uint32_t unit, int32_t res) {
    switch (unit) {
    case UnitHundredthsInch:
        return mulDivRound(v, res, 100);
    case UnitMillimetres:
        return mulDivRound(v, res * 10, 254);
    default:
        return v;
    }
}

int32_t fromPixels(int32_t p, uint32_t unit, int32_t res) {
    switch (unit) {
    case UnitHundredthsInch:
        return mulDivRound(p, 100, res);
    case UnitMillimetres:
        return mulDivRound(p, 254, res * 10);
    default:
        return p;
    }
}

uint32_t colourDistance(uint32_t a, uint32_t b) {
    if (((a ^ b) & 0xFFFFFF) == 0) return 0;
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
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

} // namespace

ColourPair nearestColours(const NyRgbQuad* palette, uint32_t count, uint32_t dark, uint32_t light) {
    if (count != 2 && count != 16 && count != 256) return {dark, light};
    return {nearest(palette, count, dark), nearest(palette, count, light)};
}

} // namespace ny::frame
