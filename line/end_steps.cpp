// End steps of tilted rules: a rule turned by a small angle is a staircase of runs, one step a row,
// and the steps at its two ends are cut short by its ends. Shorter than a candidate run, they are
// no part of the object and would stay as stubs beside the erased rule. A short run in the row
// beside one of the object's segments that touches the segment's end and goes on beyond it, with
// paper all around it but there, is such a step: it joins the object's segments. A thin stroke
// may meet it at its far end from the other side: the side of a box whose corner it is.
#include <algorithm>
#include <initializer_list>

#include "line/detect.h"

namespace ny::line {
namespace {

bool paper(ListSeeker& seek, std::uint32_t lists, int row, int x0, int x1) {
    return row < 0 || row >= static_cast<int>(lists) || inkWithin(seek, std::uint32_t(row), x0, x1) == 0;
}

} // namespace

void addEndSteps(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength, float ratio) {
    ListSeeker seek(cx, lists);
    const int n = static_cast<int>(lists.count);
    for (LineObject* o = objects; o; o = o->next) {
        if (!erasedByTest(*o, minLength, ratio)) continue;
        // New segments go to the head: the walk from the old head sees the object's own only.
        for (Segment* s = o->segments; s; s = s->next) {
            const int a = s->start, b = s->end, row = s->row;
            for (const int side : {-1, 1}) {
                const int y = row + side;
                if (y < 0 || y >= n) continue;
                // The run holding the column before the segment and starting there or earlier, and
                // the one holding the column after it and ending there or later.
                for (const bool before : {true, false}) {
                    // Only the segments at the object's two ends have its end steps beside them.
                    if (before ? a == 0 || a > o->x0 + 1 : b + 1 < o->x1) continue;
                    const RunCursor run = seek.after(std::uint32_t(y), before ? a - 1 : b + 1);
                    if (run.atEnd()) continue;
                    const int p = run.s, q = run.e - 1;
                    const bool touches = before ? p <= a - 1 && q < b : p <= b + 1 && p > a;
                    if (!touches || q - p + 1 > static_cast<int>(kLongLineMinRun)) continue;
                    // The stroke at the far end: within its first quarter, two pixels at least.
                    const int corner = std::max(2, (q - p + 1) / 4);
                    const bool alone = before ? paper(seek, lists.count, y + side, p + corner, q + 1) &&
                                                    paper(seek, lists.count, row, p - 1, a - 1)
                                              : paper(seek, lists.count, y + side, p - 1, q - corner) &&
                                                    paper(seek, lists.count, row, b + 1, q + 1);
                    if (alone)
                        addSegment(cx, *o, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(q),
                                   static_cast<std::uint16_t>(y));
                }
            }
        }
    }
}

} // namespace ny::line
