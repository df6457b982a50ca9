// The fast skip over paper: eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ny::despeckle {

// The index of the first byte in [from, end) that differs from `fill`, or `end`.
inline uint32_t findOther(const uint8_t* bytes, uint32_t from, uint32_t end, uint8_t fill) {
    const uint64_t pattern = 0x0101010101010101ull * fill;
    uint32_t i = from;
    for (; i + 16 <= end; i += 16) {
        uint64_t a, b;
        std::memcpy(&a, bytes + i, 8);
        std::memcpy(&b, bytes + i + 8, 8);
        if (((a ^ pattern) | (b ^ pattern)) != 0) break;
    }
    for (; i + 8 <= end; i += 8) {
        uint64_t a;
        std::memcpy(&a, bytes + i, 8);
        a ^= pattern;
        if (a != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return i + uint32_t(std::countr_zero(a)) / 8;
            else
                return i + uint32_t(std::countl_zero(a)) / 8;
        }
    }
    while (i < end && bytes[i] == fill) ++i;
    return i;
}

} // namespace ny::despeckle
