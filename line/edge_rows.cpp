// Edge rows of the fragment pass: a scanned rule has a ragged edge, ink in the row just above or
// below it that belongs to the rule and not to anything else. Every marked object erases, with
// each of its rectangles, the same columns in the row above and the row below the rectangle.
// The long-line pass adds the same rows in keepStrokesAndEdges.
//
// The rectangles cover exactly the object's pixels, and none lies right above another that it
// overlaps; so the pixels right above a rectangle's first row are exactly the pixels right above
// one of the object's pixels that are not the object's own, and the same below. Erasing every
// segment again one row up and one row down therefore erases the same pixels as the edge rows of
// the rectangles (what it adds on the object itself is erased anyway), and the fragment pass
// needs no rectangles: building them cost most of its time on noisy images.
#include "line/detect.h"

namespace ny::line {

void addEdgeRows(Context& cx, LineObject* objects) {
    for (LineObject* o = objects; o; o = o->next) {
        if (o->mark == kNoMark) continue;
        // New segments go to the head: the walk from the old head sees the object's own only.
        for (Segment* s = o->segments; s; s = s->next) {
            addSegment(cx, *o, s->start, s->end, static_cast<std::uint16_t>(s->row - 1));
            addSegment(cx, *o, s->start, s->end, static_cast<std::uint16_t>(s->row + 1));
        }
    }
}

} // namespace ny::line
