// Weights, thresholds and the lookup tables of the speck filter.
//
// Inside the filter a byte is read in canonical form: bit i is the i-th pixel of the byte from the
// left and a set bit is ink, whatever the image's bit order and polarity. The weighted ink count of
// the window around each of a byte's eight pixels is kept in eight 8-bit lanes of one 64-bit word
// (lane i for pixel i; a 5 x 5 window sums to at most 121, so no lane carries into the next). One
// window row adds two table entries: what the row's own byte contributes to the eight lanes, and
// what the two pixels on each side of it (the neighbour bytes' nearest pixels) contribute to the
// lanes at the byte's ends.
#pragma once

#include <array>
#include <cstdint>

namespace ny::despeckle {

// Weights of one window row by column offset -2 ... +2; a 3 x 3 row has zeros at +-2.
using WeightRow = std::array<uint8_t, 5>;

enum WeightRowIndex { Outer5, Near5, Centre5, Outer3, Centre3, WeightRowCount };

inline constexpr WeightRow weightRows[WeightRowCount] = {
    {1, 2, 3, 2, 1},    // 5 x 5, rows -2 and +2
    {2, 7, 11, 7, 2},   // 5 x 5, rows -1 and +1
    {3, 11, 17, 11, 3}, // 5 x 5, the pixel's own row (total 121)
    {0, 1, 4, 1, 0},    // 3 x 3, rows -1 and +1
    {0, 4, 12, 4, 0},   // 3 x 3, the pixel's own row (total 32)
};

using Lanes = uint64_t;
inline constexpr Lanes laneHighBits = 0x8080808080808080ull;

constexpr Lanes lanes(const std::array<uint8_t, 8>& v) {
    Lanes l = 0;
    for (int i = 0; i < 8; ++i) l |= Lanes(v[i]) << (8 * i);
    return l;
}

struct RowTables {
    std::array<Lanes, 256> self; // by the canonical byte
    std::array<Lanes, 16> sides; // by (left byte >> 6) | (right byte & 3) << 2
};

constexpr RowTables makeRowTables(const WeightRow& w) {
    RowTables t{};
    for (int byte = 0; byte < 256; ++byte) {
        std::array<uint8_t, 8> sum{};
        for (int pixel = 0; pixel < 8; ++pixel)
            for (int column = pixel - 2; column <= pixel + 2; ++column)
                if (column >= 0 && column < 8 && (byte >> column & 1)) sum[pixel] += w[column - pixel + 2];
        t.self[byte] = lanes(sum);
    }
    for (int index = 0; index < 16; ++index) {
        // Columns -2, -1 (the left byte's pixels 6 and 7) and 8, 9 (the right byte's pixels 0, 1).
        const int columns[4] = {-2, -1, 8, 9};
        std::array<uint8_t, 8> sum{};
        for (int k = 0; k < 4; ++k) {
            if (!(index >> k & 1)) continue;
            for (int pixel = 0; pixel < 8; ++pixel) {
                const int offset = columns[k] - pixel;
                if (offset >= -2 && offset <= 2) sum[pixel] += w[offset + 2];
            }
        }
        t.sides[index] = lanes(sum);
    }
    return t;
}

inline constexpr std::array<RowTables, WeightRowCount> rowTables = [] {
    std::array<RowTables, WeightRowCount> t{};
    for (int i = 0; i < WeightRowCount; ++i) t[i] = makeRowTables(weightRows[i]);
    return t;
}();

// Thresholds by the place of the pixel in its row: first, second, other, second to last, last.
// Each is half, rounded down, of the weight that the window positions inside the image's rows and
// the row's bytes add up to. Rows are classed by their distance from the first or last row.
inline constexpr uint8_t thresholds3[2][5] = {
    {10, 13, 13, 13, 10}, // first or last row
    {13, 16, 16, 16, 13}, // any other row
};
inline constexpr uint8_t thresholds5[3][5] = {
    {28, 38, 41, 38, 28}, // rows 0 and WorkRows - 1
    {38, 52, 56, 52, 38}, // rows 1 and WorkRows - 2
    {41, 56, 60, 56, 41}, // any other row
};

// Which end of the row a byte is, for its thresholds.
enum ColumnClass { OtherByte, FirstByte, LastByte, ColumnClassCount };

// The eight lane thresholds of a byte.
constexpr Lanes byteThresholds(const uint8_t (&t)[5], ColumnClass c) {
    std::array<uint8_t, 8> v{};
    for (int i = 0; i < 8; ++i) v[i] = t[2];
    if (c == FirstByte) v[0] = t[0], v[1] = t[1];
    if (c == LastByte) v[7] = t[4], v[6] = t[3];
    return lanes(v);
}

// Stored byte to canonical byte, by (lsbFirst << 1 | paperIsOne).
inline constexpr std::array<std::array<uint8_t, 256>, 4> canonicalTables = [] {
    std::array<std::array<uint8_t, 256>, 4> t{};
    for (int b = 0; b < 256; ++b) {
        int reversed = 0;
        for (int i = 0; i < 8; ++i) reversed |= (b >> i & 1) << (7 - i);
        t[0][b] = uint8_t(reversed);
        t[1][b] = uint8_t(~reversed);
        t[2][b] = uint8_t(b);
        t[3][b] = uint8_t(~b);
    }
    return t;
}();

// A canonical change mask in stored bit order: reversed when the leftmost pixel is the most
// significant bit, unchanged otherwise. Index [lsbFirst].
inline constexpr std::array<std::array<uint8_t, 256>, 2> storedMaskTables = [] {
    std::array<std::array<uint8_t, 256>, 2> t{};
    for (int b = 0; b < 256; ++b) t[0][b] = canonicalTables[0][b], t[1][b] = uint8_t(b);
    return t;
}();

// The high bit of each lane gathered into one byte: lane i to bit i.
inline uint8_t gatherLanes(Lanes highBits) {
    return uint8_t(((highBits >> 7) * 0x0102040810204080ull) >> 56);
}

} // namespace ny::despeckle
