/*
 * Turns colours into pixel values and writes them into rows of a given depth. A caller converts a
 * colour once with devicePixel() and passes the value to the fill or ink function with the same
 * depth. At 1 bit these hand over to the byte-wise span code; other depths go pixel by pixel,
 * except for 8-bit fills.
 */
#include "platform/posix/device_pixels.h"

#include <algorithm>
#include <cstring>

#include "frame/palette.h"
#include "platform/posix/bit_rows.h"

namespace ny::platform::posix {
namespace {

void putPixel(uint8_t* row, int32_t x, int depth, uint32_t value) {
    switch (depth) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = value ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        break;
    }
    case 4: {
        uint8_t& byte = row[x >> 1];
        // An even x is the high half of the byte; the value must be below 16 or it would spill
        // into the neighbour.
        byte = x & 1 ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
        break;
    }
    case 8:
        row[x] = uint8_t(value);
        break;
    case 16:
        row[2 * x] = uint8_t(value), row[2 * x + 1] = uint8_t(value >> 8);
        break;
    case 24:
        row[3 * x] = uint8_t(value), row[3 * x + 1] = uint8_t(value >> 8),
                row[3 * x + 2] = uint8_t(value >> 16);
        break;
    default:
        for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(value >> 8 * i);
    }
}

} // namespace

uint32_t devicePixel(uint32_t colour, int depth) {
    const uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    switch (depth) {
    case 1:
        // A colour equally far from both becomes black.
        return frame::colourDistance(colour, 0xFFFFFF) < frame::colourDistance(colour, 0) ? 1 : 0;
    case 4:
    case 8:
        return frame::nearestStandardColour(colour);
    case 16:
        // Pure red gives 31 << 10 = 0x7C00.
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default:
        return r << 16 | g << 8 | b;
    }
}

void fillPixels(uint8_t* row, int64_t from, int64_t to, int depth, uint32_t value) {
    if (depth == 1) {
        fillBits(row, from, to, value != 0);
    } else if (depth == 8) {
        if (from < to) std::memset(row + from, int(value), std::size_t(to - from));
    } else {
        for (int64_t px = from; px < to; ++px) putPixel(row, int32_t(px), depth, value);
    }
}

void inkPixels(uint8_t* row, int64_t from, int64_t to, const uint8_t* mask, int64_t n, int64_t shift,
               int depth, uint32_t value) {
    if (depth == 1) return markBits(row, from, to, mask, n, shift, value != 0);
    if (from >= to) return;
    // Mask byte k covers pixels 8 * k + shift to 8 * k + 7 + shift: with shift 5, pixels 5 to 14
    // need bytes 0 and 1. The mask must hold them all, as n is used only at 1 bit.
    for (int64_t k = (from - shift) >> 3; k <= (to - 1 - shift) >> 3; ++k) {
        if (!mask[k]) continue;
        const int64_t first = std::max(from, 8 * k + shift), last = std::min(to, 8 * k + 8 + shift);
        for (int64_t px = first; px < last; ++px)
            if (mask[k] >> (7 - (px - shift - 8 * k)) & 1) putPixel(row, int32_t(px), depth, value);
    }
}

} // namespace ny::platform::posix
