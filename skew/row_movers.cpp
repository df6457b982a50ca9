// The row movers of the horizontal shear: a row string moved left or right by d pixels.
//
// The string is the row's pixel bytes in the image's bit order. A move by d = 8q + r pixels takes
// each destination byte from two source bytes q and q + 1 away, shifted by r bits; the body goes
// eight bytes at a time as one 64-bit word in pixel order (the first pixel in the most significant
// bit for most-significant-bit-first rows, in the least significant bit otherwise), the ends byte
// by byte. Pixels pushed past either end are lost and paper comes in. Pixels at or beyond the width
// count as paper: the padding bits of the last byte are made paper before a left move (so that
// nothing from them enters the picture) and after a right move (so that nothing pushed into them
// stays), and a move of width pixels or more makes the whole string paper. There are four movers:
// two directions times two bit orders, chosen by the policy below.
#include <bit>
#include <cstring>

#include "skew/shears.h"

namespace ny::skew {
namespace {

uint64_t byteSwap(uint64_t v) {
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    return v << 32 | v >> 32;
#endif
}

// Eight bytes as one word with the first byte most significant (big) or least significant.
uint64_t loadWord(const uint8_t* p, bool firstIsHigh) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    const bool nativeHigh = std::endian::native == std::endian::big;
    return firstIsHigh == nativeHigh ? v : byteSwap(v);
}

void storeWord(uint8_t* p, uint64_t v, bool firstIsHigh) {
    const bool nativeHigh = std::endian::native == std::endian::big;
    if (firstIsHigh != nativeHigh) v = byteSwap(v);
    std::memcpy(p, &v, 8);
}

// Pixel order within bytes and words. "Lower" is towards the first pixel.
struct MsbFirst {
    static uint64_t load(const uint8_t* p) { return loadWord(p, true); }
    static void store(uint8_t* p, uint64_t v) { storeWord(p, v, true); }
    template <class T>
    static T lower(T v, int r) {
        return T(v << r);
    }
    template <class T>
    static T higher(T v, int r) {
        return T(v >> r);
    }
    // A word of eight bytes moved by r bits (0 < r < 8), filled from the byte after or before it.
    static uint64_t wordLeft(uint64_t w, uint8_t next, int r) { return w << r | uint64_t(next) >> (8 - r); }
    static uint64_t wordRight(uint64_t w, uint8_t prev, int r) { return w >> r | uint64_t(prev) << (64 - r); }
    // The padding bits of a last byte that holds `valid` pixels.
    static uint8_t padding(int valid) { return uint8_t(0xFF >> valid); }
};

struct LsbFirst {
    static uint64_t load(const uint8_t* p) { return loadWord(p, false); }
    static void store(uint8_t* p, uint64_t v) { storeWord(p, v, false); }
    template <class T>
    static T lower(T v, int r) {
        return T(v >> r);
    }
    template <class T>
    static T higher(T v, int r) {
        return T(v << r);
    }
    static uint64_t wordLeft(uint64_t w, uint8_t next, int r) { return w >> r | uint64_t(next) << (64 - r); }
    static uint64_t wordRight(uint64_t w, uint8_t prev, int r) { return w << r | uint64_t(prev) >> (8 - r); }
    static uint8_t padding(int valid) { return uint8_t(0xFF << valid); }
};

template <class Order>
void paperPadding(uint8_t* row, int32_t rowBytes, int32_t width, uint8_t paper) {
    const int valid = width - 8 * (rowBytes - 1);
    if (valid >= 8) return;
    const uint8_t pad = Order::padding(valid);
    uint8_t& last = row[rowBytes - 1];
    last = uint8_t((last & ~pad) | (paper & pad));
}

template <class Order>
void moveLeft(uint8_t* row, int32_t n, int32_t width, int64_t d, uint8_t paper) {
    if (d >= width) {
        std::memset(row, paper, std::size_t(n));
        return;
    }
    paperPadding<Order>(row, n, width, paper);
    const int32_t q = int32_t(d / 8);
    const int r = int(d % 8);
    auto at = [&](int32_t i) { return i < n ? row[i] : paper; };
    int32_t i = 0;
    // Words while the nine source bytes lie inside the string.
    for (; i + q + 9 <= n; i += 8) {
        uint64_t w = Order::load(row + i + q);
        if (r) w = Order::wordLeft(w, row[i + q + 8], r);
        Order::store(row + i, w);
    }
    for (; i < n; ++i) {
        const uint8_t a = at(i + q), b = at(i + q + 1);
        row[i] = r ? uint8_t(Order::lower(a, r) | Order::higher(b, 8 - r)) : a;
    }
}

template <class Order>
void moveRight(uint8_t* row, int32_t n, int32_t width, int64_t d, uint8_t paper) {
    if (d >= width) {
        std::memset(row, paper, std::size_t(n));
        return;
    }
    const int32_t q = int32_t(d / 8);
    const int r = int(d % 8);
    auto at = [&](int32_t i) { return i >= 0 ? row[i] : paper; };
    int32_t i = n - 1;
    // Words [i - 7, i] while the nine source bytes i - q - 8 ... i - q lie inside the string.
    for (; i - q - 8 >= 0; i -= 8) {
        uint64_t w = Order::load(row + i - q - 7);
        if (r) w = Order::wordRight(w, row[i - q - 8], r);
        Order::store(row + i - 7, w);
    }
    for (; i >= 0; --i) {
        const uint8_t a = at(i - q), b = at(i - q - 1);
        row[i] = r ? uint8_t(Order::higher(a, r) | Order::lower(b, 8 - r)) : a;
    }
    paperPadding<Order>(row, n, width, paper);
}

} // namespace

void moveRowLeft(uint8_t* row, int32_t rowBytes, int32_t width, int64_t d, uint8_t paper, bool lsbFirst) {
    if (lsbFirst)
        moveLeft<LsbFirst>(row, rowBytes, width, d, paper);
    else
        moveLeft<MsbFirst>(row, rowBytes, width, d, paper);
}

void moveRowRight(uint8_t* row, int32_t rowBytes, int32_t width, int64_t d, uint8_t paper, bool lsbFirst) {
    if (lsbFirst)
        moveRight<LsbFirst>(row, rowBytes, width, d, paper);
    else
        moveRight<MsbFirst>(row, rowBytes, width, d, paper);
}

} // namespace ny::skew
