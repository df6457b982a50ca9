// The state of one NySkew32 call, shared by its steps, and the small arithmetic they all use.
//
// prepareSkew fills a Context from the working descriptor and the caller's record; the
// measuring, registering and straightening steps exchange their results only through skewDx,
// skewDy, shiftX and shiftY. Positions and the skew are kept in 64 bits: the measured pair grows
// with the page and its products (256 x skewDy, the line stepping) pass 32 bits on wide pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nyvorn/skew.h"

namespace ny::skew {

struct Context {
    int32_t width = 0;  // pixels per row
    int32_t height = 0; // rows
    std::ptrdiff_t stride = 0;
    int32_t rowBytes = 0; // bytes of a row that hold pixels
    uint8_t* pixels = nullptr;
    uint8_t paperByte = 0; // a byte of eight paper pixels
    bool paperIsOne = false;
    bool lsbFirst = false; // only an LsbFirst of exactly 1 counts
    int32_t xRes = 0, yRes = 0;
    int64_t skewDx = 0, skewDy = 0;
    int64_t shiftX = 0, shiftY = 0;
    uint16_t confidence = 0; // the projection method's, 0 to 1000
    int64_t margin = 0;      // registration: whole bytes (0: the resolution's default)
    int64_t searchWidth = 0; // margin method: whole bytes
    uint8_t operations = 0;  // NY_SKEW_* bits, 0 already turned into detect + straighten
    uint8_t method = 0, shearMode = 0, units = 0;

    uint8_t* row(int64_t y) const { return pixels + y * stride; }
    bool detect() const { return operations & NY_SKEW_DETECT; }
    bool straighten() const { return operations & NY_SKEW_STRAIGHTEN; }
    bool registers() const { return operations & NY_SKEW_REGISTER; }
};

// The skew check of registration and straightening.
inline bool skewUsable(const Context& c) {
    const int64_t adx = c.skewDx < 0 ? -c.skewDx : c.skewDx;
    return c.skewDy > 0 && adx <= c.skewDy;
}

inline int64_t signOf(int64_t v) {
    return (v > 0) - (v < 0);
}

// Midpoint stepping of a digital line with major length M > 0 and minor length m, 0 <= m <= M:
// after k steps, minor has advanced by floor((2km + M) / 2M), that is k m / M rounded to nearest
// with halves up. The error stays within [-2M, 2M], so any M below 2^61 is safe.
struct LineStepper {
    int64_t m2, M2, error, minor = 0;
    LineStepper(int64_t m, int64_t M) : m2(2 * m), M2(2 * M), error(2 * m - M) {}
    void step() {
        if (error < 0) {
            error += m2;
        } else {
            ++minor;
            error += m2 - M2;
        }
    }
};

// floor((x * y + add) / d) for d > 0, exact for any 64-bit operands whose result fits 64 bits: the
// product is formed in 128 bits from 32-bit halves and divided bit by bit.
inline uint64_t mulAddDiv(uint64_t x, uint64_t y, uint64_t add, uint64_t d) {
    const uint64_t xl = x & 0xFFFFFFFF, xh = x >> 32, yl = y & 0xFFFFFFFF, yh = y >> 32;
    const uint64_t ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
    uint64_t lo = (ll & 0xFFFFFFFF) | mid << 32;
    uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += add;
    hi += lo < add;
    if (hi == 0) return lo / d;
    uint64_t q = 0, r = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const bool top = r >> 63;
        r = r << 1 | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1);
        q <<= 1;
        if (top || r >= d) r -= d, q |= 1;
    }
    return q;
}

// The offset of the line stepping after k >= 0 steps, floor((2 k m + M) / 2M), in closed form.
inline int64_t lineOffset(int64_t k, int64_t m, int64_t M) {
    if (m == 0) return 0;
    return int64_t(mulAddDiv(uint64_t(2 * k), uint64_t(m), uint64_t(M), uint64_t(2 * M)));
}

// The reduced factor of the horizontal shear, |A| / B with A = 256 skewDx and
// B = 256 skewDy + floor(256 skewDx^2 / skewDy): the shear pair then leaves vertical lines upright.
struct HorizontalFactor {
    int64_t a, b; // |A| and B; a < b
};
inline HorizontalFactor horizontalFactor(int64_t skewDx, int64_t skewDy) {
    // Both parts are below 2^31 and |skewDx| <= skewDy. 256 dx^2 can pass 64 bits, so the
    // quotient is taken as 256 floor(dx^2 / dy) + floor(256 (dx^2 mod dy) / dy), which is exact.
    const uint64_t adx = uint64_t(skewDx < 0 ? -skewDx : skewDx), dy = uint64_t(skewDy);
    const uint64_t square = adx * adx;
    const uint64_t extra = 256 * (square / dy) + 256 * (square % dy) / dy;
    return {int64_t(256 * adx), int64_t(256 * dy + extra)};
}

} // namespace ny::skew
