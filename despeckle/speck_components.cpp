// The component speck filter works on runs, never on single pixels. A row is read 64 pixels at a
// time (a word whose bits are the pixels in the row's own bit order, the bits beyond Width masked
// off), and the runs of the wanted colour are found with bit scans, so paper costs one test per
// 64 pixels. Each run is a node of a union-find forest: a run is joined to every run of the row
// above that touches it, diagonally too for ink (8-connected), only by a shared column for paper
// (4-connected, the complement of 8-connected ink). A root is always the earliest run of its
// component, so one forward pass flattens the forest and gathers each component's bounding box at
// its root; a last pass paints every run whose component is small.
//
// Ink first: components at most maxWidth wide and maxHeight tall become paper. Then, when asked,
// the paper of the image that is left: components that touch no edge of the image (holes) and are
// small become ink. A speck inside a hole is removed first, so the hole fills whole. Bits beyond
// Width are neither read as pixels nor changed.
#include "despeckle/speck_components.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace ny::despeckle {
namespace {

// Up to eight bytes of a row as 64 pixels: pixel i at bit i when the row stores the least
// significant bit first, at bit 63 - i otherwise.
template <bool LsbFirst>
inline uint64_t loadPixels(const uint8_t* p, uint32_t bytes) {
    uint64_t w = 0;
    if (bytes == 8)
        std::memcpy(&w, p, 8);
    else
        for (uint32_t i = 0; i < bytes; ++i) std::memcpy(reinterpret_cast<uint8_t*>(&w) + i, p + i, 1);
    constexpr bool swap = LsbFirst != (std::endian::native == std::endian::little);
    return swap ? __builtin_bswap64(w) : w;
}

// The set bits of a word, without a call where the target has no population count instruction.
inline uint32_t bitCount(uint64_t w) {
#if defined(__POPCNT__)
    return uint32_t(std::popcount(w));
#else
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((w * 0x0101010101010101ull) >> 56);
#endif
}

// The first `pixels` (1 to 64) pixels of a word.
template <bool LsbFirst>
inline uint64_t firstPixels(uint32_t pixels) {
    if (pixels >= 64) return ~0ull;
    return LsbFirst ? (1ull << pixels) - 1 : ~(~0ull >> pixels);
}

// The lowest pixel index set in a word that is not zero, and the pixels from index b on.
template <bool LsbFirst>
inline uint32_t firstSet(uint64_t w) {
    return uint32_t(LsbFirst ? std::countr_zero(w) : std::countl_zero(w));
}
template <bool LsbFirst>
inline uint64_t fromPixel(uint32_t b) {
    return LsbFirst ? ~0ull << b : ~0ull >> b;
}

// Walks one row word by word; `visit(k, w)` gets the pixels of word k with 1 for the wanted colour.
template <bool LsbFirst, class Visit>
inline void eachWord(const uint8_t* row, uint32_t width, uint32_t rowBytes, bool wantInk, bool paperIsOne,
                     Visit visit) {
    const uint64_t flip = wantInk == paperIsOne ? ~0ull : 0; // 1 bits turn stored values into "wanted"
    const uint32_t words = (width + 63) / 64;
    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t at = 8 * k, bytes = rowBytes - at < 8 ? rowBytes - at : 8;
        uint64_t w = loadPixels<LsbFirst>(row + at, bytes) ^ flip;
        if (k + 1 == words) w &= firstPixels<LsbFirst>(width - 64 * k);
        visit(k, w);
    }
}

// Appends the runs of the wanted colour in one row to `out`; returns the new end.
template <bool LsbFirst>
Run* rowRuns(const uint8_t* row, uint32_t width, uint32_t rowBytes, bool wantInk, bool paperIsOne, Run* out) {
    bool inRun = false;
    uint32_t start = 0;
    eachWord<LsbFirst>(row, width, rowBytes, wantInk, paperIsOne, [&](uint32_t k, uint64_t w) {
        uint64_t x = inRun ? ~w : w;
        while (x) {
            const uint32_t b = firstSet<LsbFirst>(x);
            if (!inRun)
                start = 64 * k + b;
            else
                *out++ = Run{start, 64 * k + b - 1};
            inRun = !inRun;
            x = (inRun ? ~w : w) & fromPixel<LsbFirst>(b);
        }
    });
    if (inRun) *out++ = Run{start, width - 1};
    return out;
}

// The number of ink runs in one row: the ink pixels whose left neighbour is paper.
template <bool LsbFirst>
uint64_t countInkRuns(const uint8_t* row, uint32_t width, uint32_t rowBytes, bool paperIsOne) {
    uint64_t n = 0, carry = 0; // carry: the last pixel of the previous word, as a single bit
    eachWord<LsbFirst>(row, width, rowBytes, true, paperIsOne, [&](uint32_t, uint64_t w) {
        const uint64_t left = LsbFirst ? w << 1 | carry : w >> 1 | carry << 63;
        n += bitCount(w & ~left);
        carry = LsbFirst ? w >> 63 : w & 1;
    });
    return n;
}

// Paints pixels x0 to x1 of a row ink (`ink`) or paper.
template <bool LsbFirst>
void paintRun(uint8_t* row, Run r, bool ink, bool paperIsOne) {
    const bool set = ink != paperIsOne; // the stored value of the new colour is 1
    const uint32_t j0 = r.x0 / 8, j1 = r.x1 / 8;
    auto mask = [](uint32_t from, uint32_t to) { // pixels from..to of one byte, from <= to < 8
        return uint8_t(LsbFirst ? (0xFFu << from) & (0xFFu >> (7 - to))
                                : (0xFFu >> from) & (0xFFu << (7 - to)));
    };
    auto paint = [&](uint8_t& b, uint8_t m) { b = set ? uint8_t(b | m) : uint8_t(b & ~m); };
    if (j0 == j1) {
        paint(row[j0], mask(r.x0 % 8, r.x1 % 8));
        return;
    }
    paint(row[j0], mask(r.x0 % 8, 7));
    if (j1 > j0 + 1) std::memset(row + j0 + 1, set ? 0xFF : 0x00, j1 - j0 - 1);
    paint(row[j1], mask(0, r.x1 % 8));
}

} // namespace

ComponentFilter::~ComponentFilter() {
    platform::heapFree(block_);
}

bool ComponentFilter::prepare() {
    const Context& w = work_;
    uint64_t runs = 0;
    for (uint32_t y = 0; y < w.workRows; ++y)
        runs += w.lsbFirst ? countInkRuns<true>(w.row(y), w.width, w.rowBytes, w.paperIsOne)
                           : countInkRuns<false>(w.row(y), w.width, w.rowBytes, w.paperIsOne);
    const uint64_t capacity = runs + w.workRows; // a row has at most one paper run more than ink runs
    // Per run: the run, its parent and a box; then the row starts. At most 2^62 runs, so the sum
    // cannot wrap 64 bits; a total beyond the address space fails like any allocation.
    const uint64_t bytes = capacity * (sizeof(Run) + 4 + 16 + 1) + (uint64_t(w.workRows) + 1) * 4;
    if (bytes > SIZE_MAX || capacity >= UINT32_MAX) return false;
    block_ = platform::heapAlloc(std::size_t(bytes));
    if (!block_) return false;
    capacity_ = std::size_t(capacity);
    auto* p = static_cast<uint8_t*>(block_);
    runs_ = reinterpret_cast<Run*>(p);
    box_ = reinterpret_cast<uint32_t*>(p + capacity_ * sizeof(Run));
    parent_ = box_ + 4 * capacity_;
    rowStart_ = parent_ + capacity_;
    small_ = reinterpret_cast<uint8_t*>(rowStart_ + w.workRows + 1);
    return true;
}

void ComponentFilter::run(uint8_t what) {
    isolated_ = (what & 4) != 0;
    if (what & 1) work_.lsbFirst ? pass<true>(true) : pass<false>(true);
    if (what & 2) work_.lsbFirst ? pass<true>(false) : pass<false>(false);
}

// Whether the ink component of root r, with box b, has no ink of another component within
// aloneWithin * maxWidth columns and aloneWithin * maxHeight rows of its box. The rows' runs are sorted, so
// each row of the grown box costs a binary search and the runs it meets.
bool ComponentFilter::standsAlone(uint32_t r, const uint32_t* b) const {
    const uint32_t rows = work_.workRows;
    const uint64_t dx = aloneWithin_ * maxWidth_, dy = aloneWithin_ * maxHeight_;
    const uint64_t x0 = b[0] > dx ? b[0] - dx : 0, x1 = uint64_t(b[1]) + dx;
    const uint64_t y0 = b[2] > dy ? b[2] - dy : 0;
    const uint64_t y1 = std::min<uint64_t>(uint64_t(b[3]) + dy, rows - 1);
    for (uint64_t y = y0; y <= y1; ++y) {
        uint32_t lo = rowStart_[y], hi = rowStart_[y + 1];
        while (lo < hi) { // the first run that ends at x0 or later
            const uint32_t mid = lo + (hi - lo) / 2;
            if (runs_[mid].x1 < x0)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (uint32_t i = lo; i < rowStart_[y + 1] && runs_[i].x0 <= x1; ++i)
            if (parent_[i] != r) return false;
    }
    return true;
}

template <bool LsbFirst>
void ComponentFilter::pass(bool ink) {
    const Context& w = work_;
    const uint32_t rows = w.workRows, slack = ink ? 1 : 0;
    uint32_t* parent = parent_;
    auto find = [parent](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };

    // Runs row by row, each joined to the runs of the row above that touch it.
    uint32_t n = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        rowStart_[y] = n;
        const uint32_t end =
            uint32_t(rowRuns<LsbFirst>(w.row(y), w.width, w.rowBytes, ink, w.paperIsOne, runs_ + n) - runs_);
        for (uint32_t i = n; i < end; ++i) parent[i] = i;
        if (y > 0) {
            uint32_t i = rowStart_[y - 1], j = n;
            while (i < n && j < end) {
                if (runs_[i].x1 + slack < runs_[j].x0) {
                    ++i;
                    continue;
                }
                if (runs_[j].x1 + slack < runs_[i].x0) {
                    ++j;
                    continue;
                }
                const uint32_t a = find(i), b = find(j);
                if (a < b)
                    parent[b] = a;
                else if (b < a)
                    parent[a] = b;
                if (runs_[i].x1 < runs_[j].x1)
                    ++i;
                else
                    ++j;
            }
        }
        n = end;
    }
    rowStart_[rows] = n;

    // Flatten (a parent comes before its child, so its own root is known) and gather the boxes.
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t i = rowStart_[y]; i < rowStart_[y + 1]; ++i) {
            uint32_t* b;
            if (parent[i] == i) {
                b = box_ + 4 * std::size_t(i);
                b[0] = runs_[i].x0, b[1] = runs_[i].x1, b[2] = y, b[3] = y;
                continue;
            }
            const uint32_t r = parent[i] = parent[parent[i]];
            b = box_ + 4 * std::size_t(r);
            if (runs_[i].x0 < b[0]) b[0] = runs_[i].x0;
            if (runs_[i].x1 > b[1]) b[1] = runs_[i].x1;
            b[3] = y; // rows come in order
        }

    // Each root's decision, taken on the image as it is before this pass changes it.
    for (uint32_t i = 0; i < n; ++i) {
        if (parent[i] != i) continue;
        const uint32_t* b = box_ + 4 * std::size_t(i);
        bool go = uint64_t(b[1] - b[0]) + 1 <= maxWidth_ && uint64_t(b[3] - b[2]) + 1 <= maxHeight_;
        if (go && !ink) go = b[0] > 0 && b[1] + 1 < w.width && b[2] > 0 && b[3] + 1 < rows;
        if (go && ink && isolated_) go = standsAlone(i, b);
        small_[i] = go;
    }
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t i = rowStart_[y]; i < rowStart_[y + 1]; ++i)
            if (small_[parent[i]]) paintRun<LsbFirst>(w.row(y), runs_[i], !ink, w.paperIsOne);
}

} // namespace ny::despeckle
