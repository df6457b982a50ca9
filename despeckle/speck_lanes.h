// The 5 x 5 filter, one byte at a time.
//
// One byte's eight decisions come at once: the window sums of its eight pixels sit in eight 8-bit
// lanes of a 64-bit word, each window row adding the table entries of its pixels around the byte
// (speck_tables.h); a lane-wise compare against the byte's thresholds and a gather of the lanes'
// top bits give the change mask, already in the image's bit order.
//
// A scan row skips paper bytes eight at a time; at the first byte with ink a run starts, and the
// window sees the columns left of that byte as paper. The run goes on into the next byte when that
// byte has ink, or when the byte just decided has ink in one of its last two pixels and the next
// byte has ink in some window row (a byte without ink in any window row cannot change, and after
// it the run would go on only into ink, seeing paper to its left either way). A full row goes on
// wherever some window row has ink.
#pragma once

#include <utility>

#include "despeckle/byte_scan.h"
#include "despeckle/speck_row.h"
#include "despeckle/speck_tables.h"

namespace ny::despeckle {

// The lane thresholds of each row class and column class, for each bit order.
struct ThresholdLanes {
    uint64_t byClass[3][ColumnClassCount];
};

constexpr ThresholdLanes makeThresholdLanes(bool lsbFirst) {
    ThresholdLanes t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < ColumnClassCount; ++c)
            t.byClass[r][c] = byteThresholds(kThresholds5[r], ColumnClass(c), lsbFirst);
    return t;
}

inline constexpr ThresholdLanes kThresholdLanes5[2] = {makeThresholdLanes(false), makeThresholdLanes(true)};

// What window row k adds to the lanes, from its word.
inline Lanes rowSum5(int k, uint32_t word) {
    const Table5& t = k == 2 ? kCentreTable5 : k == 1 || k == 3 ? kNearTable5 : kOuterTable5;
    return t.low[word >> 6 & 0xFF] + t.high[word >> 10 & 0xFF];
}

// Decides the bytes from `start` on, as long as `more` says the run goes on after a byte; returns
// the byte after the last one decided. Each window row is held as a word of three bytes with ink
// as set bits (see speck_tables.h), which slides by one byte per step.
template <bool Fill, bool LsbFirst, class More, int... K>
uint32_t evaluateRun5(const SpeckRow& r, uint32_t start, const uint64_t* thresholds, ByteChange*& out,
                      More more, std::integer_sequence<int, K...>) {
    const uint32_t last = r.rowBytes - 1;
    const uint8_t paper = r.paper;
    const uint8_t* const rows[] = {r.window[K]...};
    auto at = [&](int k, uint32_t j) { return uint32_t(rows[k][j] ^ paper); };
    // A word from a byte and its right neighbour; the left neighbour (paper at a run's start)
    // enters by sliding.
    auto place = [](uint32_t here, uint32_t right) {
        return LsbFirst ? here << 8 | right << 16 : here << 8 | right;
    };
    // (In the big-endian word the bytes that slide out upwards stay above bit 23, where nothing
    // reads them.)
    auto slide = [](uint32_t word, uint32_t incoming) {
        return LsbFirst ? word >> 8 | incoming << 16 : word << 8 | incoming;
    };
    auto rightOf = [](uint32_t word) { return LsbFirst ? word >> 16 : word & 0xFF; };
    uint32_t v[] = {place(at(K, start), start < last ? at(K, start + 1) : 0)...};

    // Byte 0 takes the first pixels' thresholds where they apply, otherwise those of its place;
    // after it every byte takes those of other bytes but the last.
    const uint64_t other = thresholds[OtherByte], lastBytes = thresholds[LastByte];
    uint64_t t = start == 0      ? thresholds[r.firstApplies() ? FirstByte
                                              : last == 0      ? LastByte
                                                               : OtherByte]
                 : start == last ? lastBytes
                                 : other;
    for (uint32_t j = start;; ++j) {
        const uint64_t sum = (rowSum5(K, v[K]) + ...);
        const uint8_t reached = gatherLanes(((sum | kLaneHighBits) - t) & kLaneHighBits);
        const uint8_t ink = uint8_t(v[2] >> 8);
        const uint8_t change = Fill ? uint8_t(ink ^ reached) : uint8_t(ink & ~reached);
        // Written always, kept only when something changes: no branch on the outcome.
        *out = {j, change};
        out += change != 0;
        if (j == last || !more(ink, uint8_t(rightOf(v[2])), uint8_t(rightOf((v[K] | ...))))) return j + 1;
        if (j + 1 < last) {
            ((v[K] = slide(v[K], at(K, j + 2))), ...);
            t = other;
        } else {
            ((v[K] = slide(v[K], 0)), ...);
            t = lastBytes;
        }
    }
}

// Decides one row; returns the end of its list.
template <bool Fill, bool LsbFirst>
ByteChange* evaluateBytes5(const SpeckRow& r, ByteChange* out) {
    constexpr auto windowRows = std::make_integer_sequence<int, 5>{};
    constexpr uint8_t kTail = LsbFirst ? 0xC0 : 0x03; // the last two pixels of a byte
    const uint64_t* thresholds = kThresholdLanes5[LsbFirst].byClass[r.rowClass];
    const uint32_t rowBytes = r.rowBytes;
    auto scanMore = [](uint8_t here, uint8_t right, uint8_t rightAny) {
        return right != 0 || ((here & kTail) != 0 && rightAny != 0);
    };
    auto fullMore = [](uint8_t, uint8_t, uint8_t rightAny) { return rightAny != 0; };
    if (r.full) {
        for (uint32_t j = findOtherInAny<5>(r.window, 0, rowBytes, r.paper); j < rowBytes;
             j = findOtherInAny<5>(r.window, j, rowBytes, r.paper))
            j = evaluateRun5<Fill, LsbFirst>(r, j, thresholds, out, fullMore, windowRows);
    } else {
        for (uint32_t j = r.firstInk; j < rowBytes; j = findOther(r.window[2], j, rowBytes, r.paper))
            j = evaluateRun5<Fill, LsbFirst>(r, j, thresholds, out, scanMore, windowRows);
    }
    return out;
}

inline void applyBytes(uint8_t* row, const ByteChange* begin, const ByteChange* end) {
    for (const ByteChange* c = begin; c != end; ++c) row[c->byte] ^= c->mask;
}

} // namespace ny::despeckle
