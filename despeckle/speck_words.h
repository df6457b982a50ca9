// The 3 x 3 filter, 64 pixels at a time.
//
// With the weights 12 (the pixel), 4 (its four edge neighbours) and 1 (its four corner neighbours)
// the sum is S = 12 c + 4 E + D, where c is 1 for an ink pixel and E and D count the ink among the
// edge and the corner neighbours. Against the three thresholds of the 3 x 3 window, 16, 13 and 10,
// S >= T comes down to a few conditions on the two counts:
//
//   an ink pixel stays   T 16: E >= 1 or D = 4     T 13: E >= 1 or D >= 1     T 10: always
//   a paper pixel gains  T 16: E = 4 or (E >= 3 and D = 4)
//                        T 13: E = 4 or (E >= 3 and D >= 1)
//                        T 10: E >= 3 or (E >= 2 and D >= 2)
//
// and each condition is a bitwise expression of the eight neighbour words, so one word of 64
// pixels is decided with a few dozen word operations. A word holds 64 pixels of a row in order,
// ink as set bits: pixel 64w + i at bit i when the least significant bit of a byte is its leftmost
// pixel, at bit 63 - i otherwise (the bytes loaded with the first one lowest and, in the second
// case, swapped end for end).
//
// The rule of which bytes are evaluated becomes byte masks: a byte of a scan row is evaluated when
// it has ink, or when the pixel left of it has ink and some window row has ink in the byte; a byte
// that is evaluated while the byte left of it is not starts a run, and for its first pixel the
// corner neighbours to the left are taken as paper (the edge neighbour to the left is paper
// anyway, as the byte before a run start has no ink). In a full row every byte with ink in some
// window row is evaluated. Decisions outside the evaluated bytes are dropped.
#pragma once

#include "despeckle/byte_scan.h"
#include "despeckle/speck_row.h"
#include "despeckle/speck_tables.h"

namespace ny::despeckle {

template <bool LsbFirst>
struct PixelOrder {
    // Word w of a row (bytes 8w to 8w + 7) with ink as set bits; bytes from rowBytes on are paper.
    static uint64_t load(const uint8_t* row, uint32_t w, uint32_t rowBytes, uint8_t paper) {
        const uint32_t at = 8 * w;
        uint64_t v;
        if (at + 8 <= rowBytes) {
            v = loadLittle(row + at);
        } else {
            uint8_t last[8];
            std::memset(last, paper, 8);
            std::memcpy(last, row + at, rowBytes - at);
            v = loadLittle(last);
        }
        v ^= 0x0101010101010101ull * paper;
        return LsbFirst ? v : byteSwap(v);
    }
    // A mask in pixel order as bits to flip in the eight bytes (first byte lowest).
    static uint64_t bytesOf(uint64_t mask) { return LsbFirst ? mask : byteSwap(mask); }
    // At every pixel, its left (right) neighbour; `previous` (`next`) is the word before (after).
    static uint64_t leftOf(uint64_t w, uint64_t previous) {
        return LsbFirst ? w << 1 | previous >> 63 : w >> 1 | previous << 63;
    }
    static uint64_t rightOf(uint64_t w, uint64_t next) {
        return LsbFirst ? w >> 1 | next << 63 : w << 1 | next >> 63;
    }
    // At every byte, the byte left of it.
    static uint64_t byteLeftOf(uint64_t w, uint64_t previous) {
        return LsbFirst ? w << 8 | previous >> 56 : w >> 8 | previous << 56;
    }
    static constexpr uint64_t kFirstPixels = LsbFirst ? 0x0101010101010101ull : 0x8080808080808080ull;
    // Whole bytes from their first pixels' bits.
    static uint64_t wholeBytes(uint64_t firstPixelBits) {
        return (LsbFirst ? firstPixelBits : firstPixelBits >> 7) * 0xFF;
    }
    static uint64_t pixel(uint32_t i) { return LsbFirst ? 1ull << i : 1ull << (63 - i); }
};

// 0xFF in every byte that is not zero.
inline uint64_t nonZeroBytes(uint64_t v) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((((v & kLow7) + kLow7) | v) & ~kLow7) >> 7) * 0xFF;
}

// At every pixel, whether at least 1, 2, 3 or all 4 of four neighbours are ink.
struct Count4 {
    uint64_t atLeast1, atLeast2, atLeast3, all;
};
inline Count4 count4(uint64_t w, uint64_t x, uint64_t y, uint64_t z) {
    const uint64_t any1 = w | x, both1 = w & x, any2 = y | z, both2 = y & z;
    return {any1 | any2, both1 | both2 | (any1 & any2), (both1 & any2) | (both2 & any1), both1 & both2};
}

// The pixels that keep their ink, and the paper pixels that gain ink, at threshold t.
inline uint64_t staysInk(const Count4& e, const Count4& d, int t) {
    return t == 16 ? e.atLeast1 | d.all : t == 13 ? e.atLeast1 | d.atLeast1 : ~0ull;
}
inline uint64_t gainsInk(const Count4& e, const Count4& d, int t) {
    return t == 16   ? e.all | (e.atLeast3 & d.all)
           : t == 13 ? e.all | (e.atLeast3 & d.atLeast1)
                     : e.atLeast3 | (e.atLeast2 & d.atLeast2);
}

// Decides one row; returns the end of its list.
template <bool Fill, bool LsbFirst>
WordChange* evaluateWords(const SpeckRow& r, WordChange* out) {
    using Order = PixelOrder<LsbFirst>;
    const uint32_t rowBytes = r.rowBytes, words = (rowBytes + 7) / 8;
    const uint8_t *above = r.window[0], *row = r.window[1], *below = r.window[2];
    const uint8_t paper = r.paper;
    // Thresholds of the other pixels and of the row's first and last pixel.
    const int other = kThresholds3[r.rowClass][2], end = kThresholds3[r.rowClass][0];
    const uint64_t firstEnd = r.firstApplies() ? Order::pixel(0) : 0;
    const uint64_t lastEnd = r.lastApplies() ? Order::pixel((8 * rowBytes - 1) % 64) : 0;

    // A word can hold an evaluated byte only when the row has ink in it (or in the pixel before
    // it) or, in a full row, some window row has. The others are skipped with a byte scan; after a
    // skip the words before count as paper, which is what the next evaluated byte sees anyway (in
    // a scan row it starts a run, in a full row the skipped word was paper in every window row).
    auto nextWord = [&](uint32_t from) {
        if (from >= rowBytes) return words;
        const uint32_t at = r.full ? findOtherInAny<3>(r.window, from, rowBytes, paper)
                                   : findOther(row, from, rowBytes, paper);
        return at < rowBytes ? at / 8 : words;
    };
    uint32_t w = r.full ? nextWord(0) : r.firstInk / 8;
    if (w >= words) return out;
    uint64_t a0 = 0, b0 = 0, c0 = 0, evaluatedBefore = 0;
    uint64_t a1 = Order::load(above, w, rowBytes, paper), b1 = Order::load(row, w, rowBytes, paper),
             c1 = Order::load(below, w, rowBytes, paper);
    while (w < words) {
        const bool empty = r.full ? (a1 | b1 | c1) == 0 : b1 == 0 && (b0 & Order::pixel(63)) == 0;
        if (empty) {
            w = nextWord(8 * (w + 1));
            if (w >= words) break;
            a0 = b0 = c0 = evaluatedBefore = 0;
            a1 = Order::load(above, w, rowBytes, paper), b1 = Order::load(row, w, rowBytes, paper);
            c1 = Order::load(below, w, rowBytes, paper);
            continue;
        }
        const bool hasNext = w + 1 < words;
        const uint64_t a2 = hasNext ? Order::load(above, w + 1, rowBytes, paper) : 0;
        const uint64_t b2 = hasNext ? Order::load(row, w + 1, rowBytes, paper) : 0;
        const uint64_t c2 = hasNext ? Order::load(below, w + 1, rowBytes, paper) : 0;
        const uint64_t bl = Order::leftOf(b1, b0), br = Order::rightOf(b1, b2);
        uint64_t al = Order::leftOf(a1, a0), cl = Order::leftOf(c1, c0);
        const uint64_t ar = Order::rightOf(a1, a2), cr = Order::rightOf(c1, c2);
        const uint64_t occupied = nonZeroBytes(a1 | b1 | c1);
        uint64_t evaluated;
        if (r.full) {
            evaluated = occupied;
        } else {
            evaluated = nonZeroBytes(b1) | (Order::wholeBytes(bl & Order::kFirstPixels) & occupied);
            const uint64_t starts =
                evaluated & ~Order::byteLeftOf(evaluated, evaluatedBefore) & Order::kFirstPixels;
            al &= ~starts, cl &= ~starts;
        }
        const Count4 e = count4(a1, c1, bl, br), d = count4(al, ar, cl, cr);
        uint64_t stays = staysInk(e, d, other), gains = Fill ? gainsInk(e, d, other) : 0;
        const uint64_t ends = (w == 0 ? firstEnd : 0) | (hasNext ? 0 : lastEnd);
        if (ends) {
            stays = (stays & ~ends) | (staysInk(e, d, end) & ends);
            if (Fill) gains = (gains & ~ends) | (gainsInk(e, d, end) & ends);
        }
        const uint64_t change = ((b1 & ~stays) | (~b1 & gains)) & evaluated;
        // Written always, kept only when something changes: no branch on the outcome.
        *out = {Order::bytesOf(change), w};
        out += change != 0;
        evaluatedBefore = evaluated;
        a0 = a1, b0 = b1, c0 = c1;
        a1 = a2, b1 = b2, c1 = c2;
        ++w;
    }
    return out;
}

// Applies a row's list.
inline void applyWords(uint8_t* row, uint32_t rowBytes, const WordChange* begin, const WordChange* end) {
    for (const WordChange* c = begin; c != end; ++c) {
        const uint32_t at = 8 * c->word;
        if (at + 8 <= rowBytes) {
            storeLittle(row + at, loadLittle(row + at) ^ c->mask);
        } else {
            for (uint32_t i = 0; at + i < rowBytes; ++i) row[at + i] ^= uint8_t(c->mask >> (8 * i));
        }
    }
}

} // namespace ny::despeckle
