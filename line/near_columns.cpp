// The column lists that the long-line pass needs for vertical lines, without transposing the whole
// image: a vertical line is made of column runs longer than kLongLineMinRun, and everything the
// pass reads beside a line lies within a few columns of it. So the rows are drawn into a bitmap,
// the columns that hold such a run are found by eroding the bitmap down the columns 64 columns at a
// time, a band of rows at a time (five doublings give runs of 32 rows, two of those 9 rows apart
// give 41), and only the columns within `margin` of one get their runs, read off the bitmap a
// 64-column word at a time; the other columns share one empty list. On a page whose vertical lines
// are a table's grid that is a tenth of the columns, and no pass over every run of the page.
#include <algorithm>
#include <bit>
#include <cstring>

#include "line/detect.h"

namespace ny::line {
namespace {

// Pixel x of a bitmap row is bit 63 - x % 64 of word x / 64 (the bytes are most significant bit
// first, read as big-endian words).
std::uint64_t wordAt(const std::uint8_t* row, std::uint32_t w) {
    std::uint64_t v;
    std::memcpy(&v, row + std::size_t{w} * 8, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// The pixel of bit b of word w when the row's bytes are read as words of the host's own order
// (the erosion reads them so: a column's bit is the same in every row, whichever it is).
std::uint32_t pixelOfNativeBit(std::uint32_t w, std::uint32_t b) {
    if constexpr (std::endian::native == std::endian::little) return w * 64 + (b & ~7u) + (7 - (b & 7));
    return w * 64 + 63 - b;
}

} // namespace

ListArray nearColumns(Context& cx, const ListArray& rows, std::uint32_t margin) {
    const std::uint32_t n = rows.count, len = rows.length, words = (len + 63) / 64;
    const std::size_t stride = std::size_t{words} * 8;
    // The rows as bits, ink set.
    std::uint8_t* bits = cx.allocArray<std::uint8_t>(stride * n);
    for (std::uint32_t y = 0; y < n; ++y) {
        std::uint8_t* row = bits + stride * y;
        std::memset(row, 0, stride);
        runs::runsToRow(row, rows.lists[y], len, false, false);
    }
    // The columns with a run of 41 rows or more: in bands of rows, each with the 40 rows after it,
    // small enough to stay in the cache through the doublings. A band's row y becomes the AND of
    // its rows y ... y + 31 (0 where fewer rows are left), then rows y and y + 9 together cover 41.
    static_assert(kLongLineMinRun + 1 == 32 + 9, "the erosion finds runs longer than kLongLineMinRun");
    constexpr std::uint32_t kBand = 256, kReach = kLongLineMinRun;
    std::uint64_t* band = cx.allocArray<std::uint64_t>(std::size_t{words} * (kBand + kReach));
    std::uint64_t* found = cx.allocArray<std::uint64_t>(words);
    std::fill(found, found + words, 0);
    for (std::uint32_t first = 0; first < n; first += kBand) {
        const std::uint32_t held = std::min(n - first, kBand + kReach);
        std::memcpy(band, bits + stride * first, stride * held);
        for (std::uint32_t shift = 1; shift < 32; shift *= 2)
            for (std::uint32_t y = 0; y < held; ++y) {
                std::uint64_t* e = band + std::size_t{y} * words;
                if (y + shift < held)
                    for (std::uint32_t w = 0; w < words; ++w) e[w] &= e[std::size_t{shift} * words + w];
                else
                    std::fill(e, e + words, 0);
            }
        for (std::uint32_t y = 0; y < std::min(held, kBand) && y + 9 < held; ++y)
            for (std::uint32_t w = 0; w < words; ++w)
                found[w] |= band[std::size_t{y} * words + w] & band[std::size_t{y + 9} * words + w];
    }
    // Then the columns within the margin of one.
    std::uint64_t* wanted = cx.allocArray<std::uint64_t>(words);
    std::fill(wanted, wanted + words, 0);
    for (std::uint32_t w = 0; w < words; ++w)
        for (std::uint64_t f = found[w]; f; f &= f - 1) {
            const std::uint32_t x = pixelOfNativeBit(w, std::uint32_t(std::countr_zero(f)));
            const std::uint32_t a = x > margin ? x - margin : 0, b = std::min(len - 1, x + margin);
            for (std::uint32_t k = a; k <= b; ++k) wanted[k / 64] |= std::uint64_t{1} << (63 - k % 64);
        }

    // The columns that are not wanted share one flat empty list (giving a flat list back does
    // nothing); the wanted ones are chained lists, appended to row by row.
    ListArray columns{cx.allocArray<ListHead>(len), len, n};
    const RunWord empty[5] = {0, RunWord(n), RunWord(n), RunWord(n), RunWord(n)};
    const ListHead none = makeFlatList(cx, empty, 5);
    RunWord** cursors = cx.allocArray<RunWord*>(len);
    RunWord* counters = cx.allocArray<RunWord>(len);
    auto isWanted = [&](std::uint32_t x) { return (wanted[x / 64] >> (63 - x % 64)) & 1; };
    for (std::uint32_t x = 0; x < len; ++x) {
        columns.lists[x] = none;
        if (!isWanted(x)) continue;
        startLists(cx, 1, &columns.lists[x], &cursors[x]);
        counters[x] = kFirstBlockValues;
    }
    auto append = [&](std::uint32_t x, std::uint32_t value) {
        appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(value));
    };
    // Each wanted column gets a value at every row where its colour changes, and its last run is
    // closed after the last row.
    for (std::uint32_t w = 0; w < words; ++w) {
        if (!wanted[w]) continue;
        std::uint64_t before = 0;
        for (std::uint32_t y = 0; y <= n; ++y) {
            const std::uint64_t here = y < n ? wordAt(bits + stride * y, w) & wanted[w] : 0;
            for (std::uint64_t d = here ^ before; d; d &= d - 1)
                append(w * 64 + 63 - std::uint32_t(std::countr_zero(d)), y);
            before = here;
        }
    }
    for (std::uint32_t x = 0; x < len; ++x) {
        if (!isWanted(x)) continue;
        for (int t = 0; t < 4; ++t) append(x, n);
        columns.lists[x][0] = 0;
    }
    return columns;
}

} // namespace ny::line
