// Transpose: the column lists of an image from its row lists (and back, with the same code).
//
// Column x changes colour at line i exactly where pixel x is ink in one of the lines i - 1 and i
// but not in both. The lines are taken in increasing order. Each line's run boundaries are read
// once (through the list markers) into a plain ascending array; the symmetric difference of two
// consecutive lines is then the merge of their two arrays in which equal boundaries cancel, and
// every pair of the merged array is an interval of columns whose lists get the line number
// appended. Line 0 is merged with an empty line before it, and after the last line an empty line
// closes the runs still open. Appends happen in increasing column order within a line and lines in
// increasing order, so every column list comes out sorted; the cost follows the number of colour
// changes in the image, not the number of pixels. On the standard page a transpose takes about
// 9 million instructions: reading and merging the boundaries about two thirds, the appends the rest.
#include <cstring>
#include <utility>

#include "line/lists.h"

namespace ny::line {
namespace {

constexpr RunWord kBeyond = 0xFFFF; // ends a boundary array: above every position

// The run boundaries of one line in ascending order (the values of its list up to the first
// start that is not below the line length, with a closing end added when the last run reaches the
// end of the line). Returns the count; the array is closed by kBeyond. The lists of the line
// removal are strictly ascending, so equal boundaries of two lines are the same pixel edge.
std::uint32_t readBoundaries(ListHead list, std::uint32_t len, RunWord* out) {
    std::uint32_t k = 0;
    const RunWord* p = valuesOf(list);
    for (;;) {
        const RunWord v = *p;
        if (v < len) [[likely]] {
            out[k++] = v;
            ++p;
        } else if (v == runs::kChainMarker) {
            p = runs::loadLink(p + 1);
        } else if (v == runs::kDeletedMarker) {
            ++p;
        } else {
            break;
        }
    }
    if (k & 1) out[k++] = static_cast<RunWord>(len);
    for (int t = 0; t < 4; ++t) out[k + t] = kBeyond;
    return k;
}

// The boundaries of the symmetric difference of two lines: their merge, equal values cancelled.
// Consecutive lines of a page share most of their boundaries, so four equal values in both are
// stepped over at once (the arrays carry three more words after kBeyond, so that reading four is
// safe); the other steps carry no branch on the values, which follow no pattern a predictor could
// learn.
std::uint32_t mergeBoundaries(const RunWord* a, const RunWord* b, RunWord* out) {
    std::uint32_t i = 0, j = 0, k = 0;
    for (;;) {
        std::uint64_t fourA, fourB;
        std::memcpy(&fourA, a + i, 8);
        std::memcpy(&fourB, b + j, 8);
        if (fourA == fourB) {
            if (a[i] == kBeyond || a[i + 1] == kBeyond || a[i + 2] == kBeyond || a[i + 3] == kBeyond)
                return k;
            i += 4;
            j += 4;
            continue;
        }
        // The smaller of the two by arithmetic on their difference: compilers turn a plain
        // comparison here into a branch, which would be mispredicted half the time.
        const std::int32_t x = a[i], y = b[j];
        const std::int32_t d = x - y;
        const std::int32_t m = y + (d & (d >> 31));
        if (m == kBeyond) return k;
        out[k] = static_cast<RunWord>(m);
        k += d != 0;
        i += d <= 0;
        j += d >= 0;
    }
}

} // namespace

ListArray transpose(Context& cx, const ListArray& lines) {
    const std::uint32_t n = lines.count, len = lines.length;
    ListArray columns{cx.allocArray<ListHead>(len), len, n};
    RunWord** cursors = cx.allocArray<RunWord*>(len);
    startLists(cx, len, columns.lists, cursors);
    // The free-slot counters sit side by side rather than in each list's header, which keeps the
    // appends of one line within a few cache lines.
    RunWord* counters = cx.allocArray<RunWord>(len);
    for (std::uint32_t x = 0; x < len; ++x) counters[x] = kFirstBlockValues;
    // Boundary arrays: the line before, this line, and their difference.
    RunWord* before = cx.allocArray<RunWord>(len + 5);
    RunWord* here = cx.allocArray<RunWord>(len + 5);
    RunWord* changes = cx.allocArray<RunWord>(2 * len + 2);
    for (int t = 0; t < 4; ++t) before[t] = kBeyond;
    for (std::uint32_t i = 0; i <= n; ++i) {
        if (i < n)
            readBoundaries(lines.lists[i], len, here);
        else
            for (int t = 0; t < 4; ++t) here[t] = kBeyond;
        const std::uint32_t nChanges = mergeBoundaries(before, here, changes);
        for (std::uint32_t c = 0; c < nChanges; c += 2) {
            const std::uint32_t to = changes[c + 1];
            for (std::uint32_t x = changes[c]; x < to; ++x)
                appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(i));
        }
        std::swap(before, here);
    }
    for (std::uint32_t x = 0; x < len; ++x) {
        for (int t = 0; t < 4; ++t) appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(n));
        columns.lists[x][0] = 0;
    }
    return columns;
}

} // namespace ny::line
