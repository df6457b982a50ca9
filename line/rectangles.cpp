// The rectangles of an object: its segments gathered into as few blocks as the merge rule allows.
//
// Segments are added one at a time. A new rectangle that lies right above or below one already
// there and overlaps it horizontally is cut against it into a left piece, a middle piece (the
// columns both share, over the rows of both) and a right piece (left and right pieces keep the
// rows of whichever of the two reaches there); the pieces are added in turn in the same way. So
// the rectangles cover exactly the pixels of the segments, and no two of them are vertically
// adjacent and overlapping: a straight rule becomes one rectangle, a slanted one a staircase.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {
namespace {

Rectangle* makeRectangle(Context& cx, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
    Rectangle* r = cx.take(cx.rectangles);
    *r = Rectangle{static_cast<std::uint16_t>(x0),
                   static_cast<std::uint16_t>(x1),
                   static_cast<std::uint16_t>(y0),
                   static_cast<std::uint16_t>(y1),
                   nullptr,
                   nullptr};
    return r;
}

} // namespace

void addRectangle(Context& cx, LineObject& object, Rectangle* r) {
    // Rectangles still to add, taken in the order of the recursive rule (left piece with all that
    // follows from it, then the middle piece, then the right piece); linked through `next`.
    Rectangle* pending = nullptr;
    for (;;) {
        Rectangle* s = object.rectangles;
        while (s && !((s->y0 == r->y1 + 1 || r->y0 == s->y1 + 1) && r->x0 <= s->x1 && r->x1 >= s->x0))
            s = s->next;
        if (!s) {
            r->prev = nullptr;
            r->next = object.rectangles;
            if (object.rectangles) object.rectangles->prev = r;
            object.rectangles = r;
        } else {
            if (s->prev)
                s->prev->next = s->next;
            else
                object.rectangles = s->next;
            if (s->next) s->next->prev = s->prev;
            Rectangle* left = nullptr;
            if (s->x0 < r->x0)
                left = makeRectangle(cx, s->x0, r->x0 - 1, s->y0, s->y1);
            else if (r->x0 < s->x0)
                left = makeRectangle(cx, r->x0, s->x0 - 1, r->y0, r->y1);
            Rectangle* middle = makeRectangle(cx, std::max(r->x0, s->x0), std::min(r->x1, s->x1),
                                              std::min(r->y0, s->y0), std::max(r->y1, s->y1));
            Rectangle* right = nullptr;
            if (r->x1 > s->x1)
                right = makeRectangle(cx, s->x1 + 1, r->x1, r->y0, r->y1);
            else if (r->x1 < s->x1)
                right = makeRectangle(cx, r->x1 + 1, s->x1, s->y0, s->y1);
            cx.rectangles.give(r);
            cx.rectangles.give(s);
            if (right) right->next = pending, pending = right;
            middle->next = pending, pending = middle;
            if (left) left->next = pending, pending = left;
        }
        if (!pending) return;
        r = pending;
        pending = r->next;
    }
}

void buildRectangles(Context& cx, LineObject* objects) {
    for (LineObject* o = objects; o; o = o->next) {
        while (Rectangle* r = o->rectangles) {
            o->rectangles = r->next;
            cx.rectangles.give(r);
        }
        for (Segment* s = o->segments; s; s = s->next)
            addRectangle(cx, *o, makeRectangle(cx, s->start, s->end, s->row, s->row));
    }
}

} // namespace ny::line
