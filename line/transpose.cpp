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
// changes in the image, not the number of pixels.
#include <utility>

#include "line/lists.h"

namespace ny::line {
namespace {

constexpr RunWord kBeyond = 0xFFFF; // ends a boundary array: above every position

// The run boundaries of one line, clamped to the line length, strictly ascending: empty runs are
// dropped and touching runs joined, so that equal boundaries of two lines mean the same pixel
// edge. Returns the count; the array is closed by kBeyond.
std::uint32_t readBoundaries(List list, std::uint32_t len, RunWord* out) {
    std::uint32_t k = 0;
    RunWord* cursor = valuesOf(list);
    for (;;) {
        const std::uint32_t start = readNext(cursor);
        std::uint32_t end = readNext(cursor);
        if (start >= len) break;
        if (end > len) end = len;
        if (end <= start) continue;
        if (k > 0 && out[k - 1] == start)
            --k; // a run that starts where the last one ended
        else
            out[k++] = static_cast<RunWord>(start);
        out[k++] = static_cast<RunWord>(end);
    }
    out[k] = kBeyond;
    return k;
}

// The boundaries of the symmetric difference of two lines: their merge, equal values cancelled.
// The steps carry no branch on the values, which follow no pattern a predictor could learn.
std::uint32_t mergeBoundaries(const RunWord* a, std::uint32_t na, const RunWord* b, std::uint32_t nb,
                              RunWord* out) {
    std::uint32_t i = 0, j = 0, k = 0;
    while (i < na || j < nb) {
        const RunWord x = a[i], y = b[j];
        out[k] = x < y ? x : y;
        k += x != y;
        i += x <= y;
        j += y <= x;
    }
    return k;
}

} // namespace

ListArray transpose(Context& cx, const ListArray& lines) {
    const std::uint32_t n = lines.count, len = lines.length;
    ListArray columns{cx.allocArray<List>(len), len, n};
    RunWord** cursors = cx.allocArray<RunWord*>(len);
    startLists(cx, len, columns.lists, cursors);
    // The free-slot counters sit side by side rather than in each list's header, which keeps the
    // appends of one line within a few cache lines.
    RunWord* counters = cx.allocArray<RunWord>(len);
    for (std::uint32_t x = 0; x < len; ++x) counters[x] = kFirstBlockValues;
    // Boundary arrays: the line before, this line, and their difference.
    RunWord* before = cx.allocArray<RunWord>(len + 2);
    RunWord* here = cx.allocArray<RunWord>(len + 2);
    RunWord* changes = cx.allocArray<RunWord>(2 * len + 2);
    std::uint32_t nBefore = 0;
    before[0] = kBeyond;
    for (std::uint32_t i = 0; i <= n; ++i) {
        std::uint32_t nHere = 0;
        here[0] = kBeyond;
        if (i < n) nHere = readBoundaries(lines.lists[i], len, here);
        const std::uint32_t nChanges = mergeBoundaries(before, nBefore, here, nHere, changes);
        for (std::uint32_t c = 0; c < nChanges; c += 2)
            for (std::uint32_t x = changes[c]; x < changes[c + 1]; ++x)
                appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(i));
        std::swap(before, here);
        nBefore = nHere;
    }
    for (std::uint32_t x = 0; x < len; ++x) {
        for (int t = 0; t < 4; ++t) appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(n));
        columns.lists[x][0] = 0;
    }
    return columns;
}

} // namespace ny::line
