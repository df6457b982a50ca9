// Crop paints four border margins with paper and keeps the image's size. The margins are turned
// into pixels by truncation (not by the rounding of the frame's unit conversion); when the top and
// bottom margins together reach the row count, or the left and right ones the width, the whole
// image becomes paper. Otherwise whole rows are cleared at the top and the bottom, and in every
// row between, whole bytes plus a partial byte at each side. The right margin is counted from the
// end of the row's last byte, so the bits beyond Width in that byte are cleared with it. Bytes of
// the stride beyond the row's pixels are never touched.
#include "despeckle/crop.h"

#include <cstring>

#include "frame/units.h"

namespace ny::despeckle {

uint64_t marginToPixels(uint32_t v, uint32_t unit, uint32_t res) {
    const uint64_t product = uint64_t(v) * res; // below 2^64 for any two 32-bit values
    switch (unit) {
    case frame::UnitHundredthsInch:
        return product / 100;
    // v * res * 10 / 254 = 5 * product / 127, split so that nothing overflows.
    case frame::UnitMillimetres:
        return product / 127 * 5 + product % 127 * 5 / 127;
    default:
        return v;
    }
}

namespace {

// Sets the bits of `mask` to paper.
inline void paint(uint8_t& byte, uint8_t mask, uint8_t paper) {
    byte = paper ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

// The first n pixels (n < 8) of a byte, or the last n bits, in stored bit order.
inline uint8_t leadingPixels(uint32_t n, bool lsbFirst) {
    const uint8_t low = uint8_t((1u << n) - 1);
    return lsbFirst ? low : uint8_t(low << (8 - n));
}
inline uint8_t trailingPixels(uint32_t n, bool lsbFirst) {
    return leadingPixels(n, !lsbFirst);
}

} // namespace

frame::Status cropMargins(const Context& work) {
    const Settings& s = work.settings;
    if (frame::needsResolution(s.units) && work.xResolution == 0) return frame::StatusNoResolution;
    const uint64_t top = marginToPixels(s.top, s.units, work.yResolution);
    const uint64_t bottom = marginToPixels(s.bottom, s.units, work.yResolution);
    const uint64_t left = marginToPixels(s.left, s.units, work.xResolution);
    const uint64_t right = marginToPixels(s.right, s.units, work.xResolution);
    const uint32_t rows = work.workRows;

    if (rows <= top + bottom || work.width <= left + right) {
        for (uint32_t y = 0; y < rows; ++y) std::memset(work.row(y), work.paper, work.rowBytes);
        return StatusOk;
    }
    // From here every margin is below the row count or the width, so it fits 32 bits.
    const uint32_t firstKept = uint32_t(top), endKept = rows - uint32_t(bottom);
    for (uint32_t y = 0; y < firstKept; ++y) std::memset(work.row(y), work.paper, work.rowBytes);
    for (uint32_t y = endKept; y < rows; ++y) std::memset(work.row(y), work.paper, work.rowBytes);

    const uint32_t leftBytes = uint32_t(left) / 8, leftBits = uint32_t(left) % 8;
    const uint32_t beyondWidth = (8 - work.width % 8) % 8;
    const uint32_t r = uint32_t(right) + beyondWidth;
    const uint32_t rightBytes = r / 8, rightBits = r % 8;
    for (uint32_t y = firstKept; y < endKept; ++y) {
        uint8_t* row = work.row(y);
        if (left > 0) {
            std::memset(row, work.paper, leftBytes);
            if (leftBits) paint(row[leftBytes], leadingPixels(leftBits, work.lsbFirst), work.paper);
        }
        if (right > 0) {
            std::memset(row + work.rowBytes - rightBytes, work.paper, rightBytes);
            if (rightBits)
                paint(row[work.rowBytes - rightBytes - 1], trailingPixels(rightBits, work.lsbFirst),
                      work.paper);
        }
    }
    return StatusOk;
}

} // namespace ny::despeckle
