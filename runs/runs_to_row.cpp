// Runs-to-row rendering.
//
// The row's used bytes are first filled with paper in one block fill; then the runs [start, end)
// of the list, clamped to the width, are painted with ink. The list is read through nextValue, so
// chained and partly deleted lists render like flat ones.
//
// The plain renderer works a byte at a time: the byte holding `start` takes the from-bit mask of
// start mod 8 (cut by the before-bit mask of end mod 8 when the run ends in the same byte), whole
// bytes inside the run are stored as ink at once, and the byte holding `end` takes the before-bit
// mask of end mod 8. The fast renderer (little-endian hosts) does the same on 64-pixel words: the
// runs that fall into one word are gathered in a register, and the word is stored after each run
// whatever it holds, so that no branch depends on where the runs fall. On the standard page
// (bench/runs.cpp, and a cache-and-branch simulator) that is 8.4 million instructions with 15
// thousand mispredicted branches against 7.2 million and 112 thousand for the plain renderer.
// Either way the cost follows the number of runs and ink bytes, not the number of pixels.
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

constexpr std::uint64_t byteSwap(std::uint64_t v) {
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
}

// The first `count` bytes of a little-endian word (the last word of a row that ends inside it).
void storeBytes(std::uint8_t* to, std::uint64_t bits, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) to[k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

template <bool LsbFirst>
void renderWords(std::uint8_t* row, const RunWord* list, std::uint32_t width, std::uint8_t paper) {
    const std::uint32_t n = (width + 7) / 8;
    const std::uint64_t paperWord = 0 - std::uint64_t{paper & 1u};
    std::memset(row, paper, n);
    std::uint32_t word = 0; // the word that `ink` gathers
    std::uint64_t ink = 0;  // its ink pixels, stored after every run that adds to it
    auto store = [row, n, paperWord](std::uint32_t at, std::uint64_t pixels) {
        const std::uint64_t bits = paperWord ^ (LsbFirst ? pixels : byteSwap(pixels));
        if (at + 8 <= n)
            std::memcpy(row + at, &bits, 8);
        else
            storeBytes(row + at, bits, n - at);
    };
    const RunWord* p = list + 1;
    std::uint32_t start, end;
    while (nextRun(p, width, start, end)) {
        const std::uint32_t first = start >> 6, last = (end - 1) >> 6;
        ink = first == word ? ink : 0;
        word = first;
        if (first == last) {
            ink |= wordMask<LsbFirst>(start & 63, end - 64 * first);
        } else {
            store(8 * first, ink | wordMask<LsbFirst>(start & 63, 64));
            std::memset(row + 8 * (first + 1), static_cast<std::uint8_t>(~paper), 8 * (last - first - 1));
            word = last;
            ink = wordMask<LsbFirst>(0, end - 64 * last);
        }
        store(8 * word, ink);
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
