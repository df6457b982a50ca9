// Transpose: the column lists of an image from its row lists (and back, with the same code).
//
// Column x changes colour at line i exactly where pixel x is ink in one of the lines i - 1 and i
// but not in both. The lines are taken in increasing order, each merged with the one before it:
// the merge walks the run boundaries of both lines together and yields the intervals of their
// symmetric difference, and the line number is appended to the lists of the columns inside each
// interval. Line 0 is merged with an empty line before it, and after the last line an empty line
// closes the runs still open. Appends happen in increasing column order within a line and lines
// in increasing order, so every column list comes out sorted; its cost follows the number of
// colour changes in the image, not the number of pixels.
#include "line/lists.h"

namespace ny::line {
namespace {

constexpr std::uint32_t kEnd = 0x10000; // beyond every position

// The boundaries of one line's runs in order: start, end, start, end, ... then kEnd. Ends are
// clamped to the line length, and the walk stops at the first start that is not below it.
class Boundaries {
  public:
    Boundaries(RunWord* values, std::uint32_t len) : cursor_(values), len_(len) {}
    static Boundaries empty() { return Boundaries(nullptr, 0); }

    std::uint32_t next() {
        if (!cursor_) return kEnd;
        if (inRun_) {
            inRun_ = false;
            const std::uint32_t end = readNext(cursor_);
            return end < len_ ? end : len_;
        }
        const std::uint32_t start = readNext(cursor_);
        if (start >= len_) {
            cursor_ = nullptr;
            return kEnd;
        }
        inRun_ = true;
        return start;
    }

  private:
    RunWord* cursor_;
    std::uint32_t len_;
    bool inRun_ = false;
};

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
    auto appendRange = [&](std::uint32_t x0, std::uint32_t x1, RunWord line) {
        for (std::uint32_t x = x0; x < x1; ++x) appendValue(cx, cursors[x], counters[x], line);
    };
    for (std::uint32_t i = 0; i <= n; ++i) {
        Boundaries before = i > 0 ? Boundaries(valuesOf(lines.lists[i - 1]), len) : Boundaries::empty();
        Boundaries here = i < n ? Boundaries(valuesOf(lines.lists[i]), len) : Boundaries::empty();
        std::uint32_t pb = before.next(), ph = here.next();
        bool inkBefore = false, inkHere = false, changed = false;
        std::uint32_t from = 0;
        for (;;) {
            const std::uint32_t x = pb < ph ? pb : ph;
            if (x == kEnd) break;
            // Toggle every boundary at x (of either line, adjacent runs included) before looking.
            while (pb == x) {
                inkBefore = !inkBefore;
                pb = before.next();
            }
            while (ph == x) {
                inkHere = !inkHere;
                ph = here.next();
            }
            const bool differs = inkBefore != inkHere;
            if (differs == changed) continue;
            if (differs)
                from = x;
            else
                appendRange(from, x, static_cast<RunWord>(i));
            changed = differs;
        }
    }
    for (std::uint32_t x = 0; x < len; ++x) {
        for (int t = 0; t < 4; ++t) appendValue(cx, cursors[x], counters[x], static_cast<RunWord>(n));
        columns.lists[x][0] = 0;
    }
    return columns;
}

} // namespace ny::line
