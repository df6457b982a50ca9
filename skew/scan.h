// Byte-string scans over paper: how many bytes from a position are the paper byte. They compare
// eight bytes at a time and finish byte by byte, so a stretch of paper costs one load per word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ny::skew {

inline uint64_t paperWord(uint8_t paper) {
    return paper ? ~uint64_t(0) : 0;
}

// Paper bytes at p[0], p[1], ..., at most n.
inline std::size_t paperRunForward(const uint8_t* p, std::size_t n, uint8_t paper) {
    const uint64_t word = paperWord(paper);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != word) break;
    }
    while (i < n && p[i] == paper) ++i;
    return i;
}

// Paper bytes at p[0], p[-1], p[-2], ..., at most n.
inline std::size_t paperRunBackward(const uint8_t* p, std::size_t n, uint8_t paper) {
    const uint64_t word = paperWord(paper);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p - i - 7, 8);
        if (w != word) break;
    }
    while (i < n && *(p - i) == paper) ++i;
    return i;
}

} // namespace ny::skew
