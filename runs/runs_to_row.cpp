// Runs-to-row rendering.
//
// The row's used bytes are first filled with paper in one block fill; then the runs [start, end)
// of the list, clamped to the width, are painted with ink. The list is read through nextValue, so
// chained and partly deleted lists render like flat ones.
//
// The plain renderer works a byte at a time: the byte holding `start` takes the from-bit mask of
// start mod 8 (cut by the before-bit mask of end mod 8 when the run ends in the same byte), whole
// bytes inside the run are stored as ink at once, and the byte holding `end` takes the before-bit
// mask of end mod 8. The fast renderer (little-endian hosts) works on 64-pixel words and reads
// the list as transitions: each transition flips every pixel from it to the end of its word (a
// mask looked up by its place in the word: shifting by a variable count costs several
// micro-operations on common x86 cores, and the look-up made the standard page 10 % faster), so
// one XOR per list value into a per-word array, with no branch on where a run starts or ends or
// how long it is; then one pass over the words stores each word once, flipped again where the
// word before it ended in ink. On the standard page (bench/runs.cpp, instruction counts of a
// cache simulator) that is 5.0 million instructions against 8.4 million for the word renderer
// that painted run by run over a paper fill, and 38 against 94 million on the dense page.
// Either way the cost follows the number of runs and of words, not the number of pixels.
#include <bit>

#include "runs/runs.h"

namespace ny::runs {
namespace {

struct MaskTables {
    std::uint8_t from[8];   // pixels k ... 7 of a byte
    std::uint8_t before[8]; // pixels 0 ... k - 1 of a byte
};

constexpr MaskTables kMsbFirst = {{0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01},
                                  {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE}};
constexpr MaskTables kLsbFirst = {{0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80},
                                  {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F}};

// The next run of the list, clamped to the width; false at the end of the list.
inline bool nextRun(const RunWord*& p, std::uint32_t width, std::uint32_t& start, std::uint32_t& end) {
    for (;;) {
        start = nextValue(p);
        end = nextValue(p);
        if (start >= width) return false;
        if (end > width) end = width;
        if (end > start) return true;
    }
}

// Pixels [a, b) of a 64-pixel word (0 <= a < b <= 64), as bits of the word that storing it in
// little-endian order puts into the right bytes: pixel j at bit j for the least-significant-first
// order, and for the other order at bit 63 - j of a word that is byte-swapped before it is stored.
template <bool LsbFirst>
constexpr std::uint64_t wordMask(unsigned a, unsigned b) {
    const std::uint64_t all = ~std::uint64_t{0};
    if constexpr (LsbFirst)
        return (all << a) & (b == 64 ? all : ~(all << b));
    else
        return (all >> a) & (b == 64 ? all : ~(all >> b));
}

// Pixels a ... 63 of a word for each a: a look-up costs less than a shift by a variable count.
template <bool LsbFirst>
struct FromMasks {
    std::uint64_t from[64];
};

template <bool LsbFirst>
constexpr FromMasks<LsbFirst> makeFromMasks() {
    FromMasks<LsbFirst> masks{};
    for (unsigned a = 0; a < 64; ++a) masks.from[a] = wordMask<LsbFirst>(a, 64);
    return masks;
}

template <bool LsbFirst>
constexpr FromMasks<LsbFirst> kFromMasks = makeFromMasks<LsbFirst>();

constexpr std::uint64_t byteSwap(std::uint64_t v) {
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
}

// Fast path: transitions scattered as per-word flips, then one prefix pass storing each word once.
template <bool LsbFirst>
void renderWords(std::uint8_t* row, const RunWord* list, std::uint32_t width, std::uint8_t paper) {
    const std::uint32_t n = (width + 7) / 8;
    const RunWord* p = list + 1;
    // A row without runs is paper alone.
    if (*p >= width && *p < kDeletedMarker) {
        std::memset(row, paper, n);
        return;
    }
    const std::uint32_t full = width / 64, words = (width + 63) / 64;
    std::uint64_t change[kMaxLineLength / 64 + 1]; // per word, the pixels from each transition on
    std::memset(change, 0, 8 * std::size_t{words});
    // Scatter: every transition flips all pixels from it to the end of its word; the first value
    // at or beyond the width ends the list (a terminator, or a start or end past the row).
    for (;;) {
        const unsigned v = *p;
        if (v >= width) [[unlikely]] {
            if (v < kDeletedMarker) break;
            p = v == kChainMarker ? loadLink(p + 1) : p + 1;
            continue;
        }
        ++p;
        change[v >> 6] ^= kFromMasks<LsbFirst>.from[v & 63];
    }
    // Prefix: a word starts in the colour of the last pixel of the word before it.
    const std::uint64_t paperWord = 0 - std::uint64_t{paper & 1u};
    std::uint64_t carry = 0;
    auto pixels = [&carry](std::uint64_t flips) {
        const std::uint64_t ink = flips ^ carry;
        carry = 0 - (LsbFirst ? ink >> 63 : ink & 1);
        return ink;
    };
    for (std::uint32_t k = 0; k < full; ++k) {
        const std::uint64_t ink = pixels(change[k]);
        const std::uint64_t bits = paperWord ^ (LsbFirst ? ink : byteSwap(ink));
        std::memcpy(row + 8 * k, &bits, 8);
    }
    if (full < words) {
        // The last pixels: padding bits beyond the width are paper.
        const std::uint64_t ink = pixels(change[full]) & wordMask<LsbFirst>(0, width - 64 * full);
        const std::uint64_t bits = paperWord ^ (LsbFirst ? ink : byteSwap(ink));
        std::uint8_t last[8];
        std::memcpy(last, &bits, 8);
        std::memcpy(row + 8 * full, last, n - 8 * full);
    }
}

} // namespace

void runsToRowPlain(std::uint8_t* row, const RunWord* list, std::uint32_t width, bool paperIsOne,
                    bool lsbFirst) {
    const MaskTables& masks = lsbFirst ? kLsbFirst : kMsbFirst;
    const std::uint8_t paper = paperIsOne ? 0xFF : 0x00;
    std::memset(row, paper, (width + 7) / 8);
    const RunWord* p = list + 1;
    std::uint32_t start, end;
    while (nextRun(p, width, start, end)) {
        // The row holds paper under the run, so flipping the run's bits paints them ink.
        const std::uint32_t first = start >> 3, last = end >> 3;
        if (first == last) {
            row[first] ^= masks.from[start & 7] & masks.before[end & 7];
            continue;
        }
        row[first] ^= masks.from[start & 7];
        std::memset(row + first + 1, static_cast<std::uint8_t>(~paper), last - first - 1);
        if (end & 7) row[last] ^= masks.before[end & 7];
    }
}

void runsToRow(std::uint8_t* row, const RunWord* list, std::uint32_t width, bool paperIsOne, bool lsbFirst) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint8_t paper = paperIsOne ? 0xFF : 0x00;
        if (lsbFirst)
            renderWords<true>(row, list, width, paper);
        else
            renderWords<false>(row, list, width, paper);
    } else {
        runsToRowPlain(row, list, width, paperIsOne, lsbFirst);
    }
}

} // namespace ny::runs
