// The fast skip over paper: eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ny::despeckle {

// The first byte of a word loaded from memory that is not zero (the word is not zero).
inline uint32_t firstNonZeroByte(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return uint32_t(std::countr_zero(word)) / 8;
    else
        return uint32_t(std::countl_zero(word)) / 8;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The index of the first byte in [from, end) that differs from `fill`, or `end`.
inline uint32_t findOther(const uint8_t* bytes, uint32_t from, uint32_t end, uint8_t fill) {
    const uint64_t pattern = 0x0101010101010101ull * fill;
    uint32_t i = from;
    for (; i + 16 <= end; i += 16)
        if (((load64(bytes + i) ^ pattern) | (load64(bytes + i + 8) ^ pattern)) != 0) break;
    for (; i + 8 <= end; i += 8)
        if (const uint64_t w = load64(bytes + i) ^ pattern) return i + firstNonZeroByte(w);
    while (i < end && bytes[i] == fill) ++i;
    return i;
}

// The first index in [from, end) at which one of the N rows has a byte other than `fill`, or `end`.
template <int N>
inline uint32_t findOtherInAny(const uint8_t* const* rows, uint32_t from, uint32_t end, uint8_t fill) {
    const uint64_t pattern = 0x0101010101010101ull * fill;
    uint32_t i = from;
    for (; i + 8 <= end; i += 8) {
        uint64_t any = 0;
        for (int k = 0; k < N; ++k) any |= load64(rows[k] + i) ^ pattern;
        if (any) return i + firstNonZeroByte(any);
    }
    for (; i < end; ++i)
        for (int k = 0; k < N; ++k)
            if (rows[k][i] != fill) return i;
    return end;
}

} // namespace ny::despeckle
