// Weights, thresholds and the lookup tables of the speck filter.
//
// The 5 x 5 filter keeps the weighted ink count of the window around each of a byte's eight pixels
// in eight 8-bit lanes of one 64-bit word: lane i belongs to the pixel in bit i of the stored byte,
// so that the lanes' decisions form the byte's change mask directly (a 5 x 5 window sums to at most
// 121, so no lane carries into the next). It holds each window row as a word of three bytes in
// which the pixels run in order, the left neighbour's on one side, the byte's in the middle, the
// right neighbour's on the other: little-endian (left neighbour in bits 0-7) when the leftmost
// pixel of a byte is its least significant bit, big-endian (left neighbour in bits 16-23)
// otherwise, with ink as a set bit. A window row then adds two table entries indexed by eight of
// its pixels each: bits 6 to 13 of the word for lanes 0 to 3, bits 10 to 17 for lanes 4 to 7. The
// weights are the same read from either side, so one table serves both bit orders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ny::despeckle {

// Weights of one 5 x 5 window row by column offset -2 ... +2. (The 3 x 3 window weighs the pixel
// 12, its edge neighbours 4 and its corner neighbours 1, total 32; see speck_words.h.)
using WeightRow = std::array<uint8_t, 5>;

inline constexpr WeightRow kOuterWeights5 = {1, 2, 3, 2, 1};     // 5 x 5, rows -2 and +2
inline constexpr WeightRow kNearWeights5 = {2, 7, 11, 7, 2};     // 5 x 5, rows -1 and +1
inline constexpr WeightRow kCentreWeights5 = {3, 11, 17, 11, 3}; // 5 x 5, the pixel's row (total 121)

using Lanes = uint64_t;
inline constexpr Lanes kLaneHighBits = 0x8080808080808080ull;

constexpr Lanes lanes(const std::array<uint8_t, 8>& v) {
    Lanes l = 0;
    for (int i = 0; i < 8; ++i) l |= Lanes(v[i]) << (8 * i);
    return l;
}

// What one window row adds to the lanes laneBegin ... laneEnd - 1, by a field of the row word
// whose bit b lies at bit firstBit + b of the word. Bit 8 + i of the word is the pixel of lane i,
// so a bit at word position p sits p - 8 - i columns from that pixel (in the little-endian word;
// the big-endian word mirrors both, and the weights are symmetric).
template <std::size_t N>
constexpr std::array<Lanes, N> makeWindowTable(const WeightRow& w, int firstBit, int laneBegin, int laneEnd) {
    std::array<Lanes, N> t{};
    for (std::size_t index = 0; index < N; ++index) {
        std::array<uint8_t, 8> sum{};
        for (int bit = 0; (std::size_t(1) << bit) < N; ++bit) {
            if (!(index >> bit & 1)) continue;
            for (int lane = laneBegin; lane < laneEnd; ++lane) {
                const int offset = firstBit + bit - 8 - lane;
                if (offset >= -2 && offset <= 2) sum[lane] += w[offset + 2];
            }
        }
        t[index] = lanes(sum);
    }
    return t;
}

// 5 x 5: bits 6 to 13 for lanes 0 to 3 and bits 10 to 17 for lanes 4 to 7.
struct Table5 {
    std::array<Lanes, 256> low, high;
};
constexpr Table5 makeTable5(const WeightRow& w) {
    return {makeWindowTable<256>(w, 6, 0, 4), makeWindowTable<256>(w, 10, 4, 8)};
}
inline constexpr Table5 kOuterTable5 = makeTable5(kOuterWeights5);
inline constexpr Table5 kNearTable5 = makeTable5(kNearWeights5);
inline constexpr Table5 kCentreTable5 = makeTable5(kCentreWeights5);

// Thresholds by the place of the pixel in its row: first, second, other, second to last, last (the
// 3 x 3 window knows only first, other and last: its second and second to last are "other").
// Each is half, rounded down, of the weight that the window positions inside the image's rows and
// the row's bytes add up to. Rows are classed by their distance from the first or last row.
inline constexpr uint8_t kThresholds3[2][5] = {
    {10, 13, 13, 13, 10}, // first or last row
    {13, 16, 16, 16, 13}, // any other row
};
inline constexpr uint8_t kThresholds5[3][5] = {
    {28, 38, 41, 38, 28}, // rows 0 and WorkRows - 1
    {38, 52, 56, 52, 38}, // rows 1 and WorkRows - 2
    {41, 56, 60, 56, 41}, // any other row
};

// Which end of the row a byte is, for its thresholds.
enum ColumnClass { OtherByte, FirstByte, LastByte, ColumnClassCount };

// The eight lane thresholds of a byte; the first pixel of a byte is in lane 0 when the least
// significant bit is leftmost, in lane 7 otherwise.
constexpr Lanes byteThresholds(const uint8_t (&t)[5], ColumnClass c, bool lsbFirst) {
    std::array<uint8_t, 8> byPixel{};
    for (int i = 0; i < 8; ++i) byPixel[i] = t[2];
    if (c == FirstByte) byPixel[0] = t[0], byPixel[1] = t[1];
    if (c == LastByte) byPixel[7] = t[4], byPixel[6] = t[3];
    std::array<uint8_t, 8> byLane{};
    for (int i = 0; i < 8; ++i) byLane[lsbFirst ? i : 7 - i] = byPixel[i];
    return lanes(byLane);
}

// The high bits of the lanes (all other bits clear) gathered into one byte: lane i to bit i. The
// multiplier moves bit 8i + 7 to bit 56 + i; no two partial products meet, so nothing carries.
inline uint8_t gatherLanes(Lanes highBits) {
    return uint8_t((highBits * 0x0002040810204081ull) >> 56);
}

} // namespace ny::despeckle
