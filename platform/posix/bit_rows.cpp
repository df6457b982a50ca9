/*
 * Builds, fills and merges spans of 1-bit pixels a byte at a time. The two span writers treat the
 * first and last byte under a mask, so that pixels next to the span keep their value, and handle
 * the bytes between them whole. The destination's length is not passed in, so the span must
 * already lie inside the row.
 */
#include "platform/posix/bit_rows.h"

#include <algorithm>
#include <cstring>

namespace ny::platform::posix {

uint8_t spanMask(int64_t from, int64_t to, int64_t k) {
    // With from 3, to 6 and k 0, lo is 3 and hi is 6, and 0x1F & 0xFC leaves 0x1C.
    const int64_t lo = std::max<int64_t>(from - 8 * k, 0), hi = std::min<int64_t>(to - 8 * k, 8);
    return lo >= hi ? uint8_t{0} : uint8_t((0xFF >> lo) & (0xFF << (8 - hi)));
}

uint8_t bitsAt(const uint8_t* row, int64_t n, int64_t at) {
    const int64_t i = at >> 3; // rounds down below zero too
    const unsigned high = i >= 0 && i < n ? row[i] : 0, low = i + 1 >= 0 && i + 1 < n ? row[i + 1] : 0;
    return uint8_t((high << 8 | low) << (at & 7) >> 8);
}

void fillBits(uint8_t* row, int64_t from, int64_t to, bool set) {
    if (from >= to) return;
    const int64_t first = from >> 3, last = (to - 1) >> 3;
    auto merge = [&](int64_t k) {
        const uint8_t m = spanMask(from, to, k);
        row[k] = set ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m);
    };
    merge(first);
    if (last == first) return;
    if (last > first + 1) std::memset(row + first + 1, set ? 0xFF : 0x00, std::size_t(last - first - 1));
    merge(last);
}

void markBits(uint8_t* row, int64_t from, int64_t to, const uint8_t* source, int64_t n, int64_t shift,
              bool set) {
    if (from >= to) return;
    const int64_t first = from >> 3, last = (to - 1) >> 3;
    auto merge = [&](int64_t k, uint8_t m) { row[k] = set ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m); };
    merge(first, uint8_t(spanMask(from, to, first) & bitsAt(source, n, 8 * first - shift)));
    if (last == first) return;
    // Both rows advance eight bits per step, so one offset serves all the middle bytes. At offset
    // 0 a single source byte is enough and s[1] is not read.
    const int up = int((8 * (first + 1) - shift) & 7);
    const uint8_t* s = source + ((8 * (first + 1) - shift) >> 3);
    for (int64_t k = first + 1; k < last; ++k, ++s)
        merge(k, up ? uint8_t(s[0] << up | s[1] >> (8 - up)) : s[0]);
    merge(last, uint8_t(spanMask(from, to, last) & bitsAt(source, n, 8 * last - shift)));
}

} // namespace ny::platform::posix
