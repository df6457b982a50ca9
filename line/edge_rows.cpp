// Edge rows of the fragment pass: a scanned rule has a ragged edge, ink in the row just above or
// below it that belongs to the rule and not to anything else. Every marked object erases, with
// each of its rectangles, the same columns in the row above and the row below the rectangle.
// The long-line pass adds the same rows in keepStrokesAndEdges.
#include "line/detect.h"

namespace ny::line {

void addEdgeRows(Context& cx, LineObject* objects) {
    for (LineObject* o = objects; o; o = o->next) {
        if (o->mark == kNoMark) continue;
        for (Rectangle* r = o->rectangles; r; r = r->next) {
            addSegment(cx, *o, r->x0, r->x1, static_cast<std::uint16_t>(r->y0 - 1));
            addSegment(cx, *o, r->x0, r->x1, static_cast<std::uint16_t>(r->y1 + 1));
        }
    }
}

} // namespace ny::line
