// Crossing marks of the fragment pass.
//
// A short horizontal piece of a form grid is hard to tell from a letter stroke by its own shape.
// What gives it away is a vertical line through it: a horizontal object lying within the rows of
// an elongated vertical object, shorter than 300 pixels, elongated itself and overlapping the
// vertical object's columns, is marked as a crossing together with the vertical object, and both
// are erased whatever their length. Objects at least as long as the long length are marked long.
// A vertical object's x0 ... x1 are image rows and its y0 ... y1 image columns.
#include "line/detect.h"

namespace ny::line {

void markCrossings(LineObject* horizontal, LineObject* vertical, std::uint16_t longLength, float ratio) {
    for (LineObject* v = vertical; v; v = v->next) {
        if (v->length >= longLength) v->mark = kLong;
        if (!ratioAbove(*v, ratio)) continue;
        for (LineObject* h = horizontal; h; h = h->next) {
            if (h->y0 < v->x0 || h->y1 > v->x1) continue;
            if (h->length >= longLength) h->mark = kLong;
            if (h->length < kFragmentMaxRun && ratioAbove(*h, ratio) && h->x0 <= v->y1 && h->x1 >= v->y0)
                h->mark = v->mark = kCrossing;
        }
    }
}

} // namespace ny::line
