// What the speck filter's kernels get for one row, and what they give back.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ny::despeckle {

// A row's window: the rows from `radius` above to `radius` below (the paper row where the image
// has none), and how the row is evaluated.
struct SpeckRow {
    const uint8_t* window[5];
    uint32_t rowBytes;
    uint8_t paper;
    uint32_t firstInk; // the row's first byte other than paper (rowBytes: none)
    bool full;         // evaluated in full instead of around its ink
    int rowClass;      // distance from the first or the last row, at most the radius
    // Whether the thresholds of the row's first pixels hold at byte 0 and those of its last pixels
    // at byte rowBytes - 1. With more than one byte both do; a row of one byte takes the first
    // pixels' thresholds when it is evaluated in full and the last pixels' when it is scanned.
    bool firstApplies() const { return rowBytes > 1 || full; }
    bool lastApplies() const { return rowBytes > 1 || !full; }
};

// A changed byte of a row and the bits to flip (in stored order).
struct ByteChange {
    uint32_t byte;
    uint8_t mask;
};

// A changed run of eight bytes of a row, bytes 8 * word onwards, and the bits to flip, byte i of
// the run in bits 8i to 8i + 7.
struct WordChange {
    uint64_t mask;
    uint32_t word;
};

inline uint64_t byteSwap(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    return v << 32 | v >> 32;
#endif
}

// Eight bytes as a number with the first byte lowest.
inline uint64_t loadLittle(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
    return v;
}
inline void storeLittle(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
    std::memcpy(p, &v, 8);
}

} // namespace ny::despeckle
