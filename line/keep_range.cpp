// Keeping a range of one row out of an object's erasure: the segments of that row are trimmed or
// split around the range, or dropped when they lie inside it.
#include "line/detect.h"

namespace ny::line {

void keepRange(Context& cx, LineObject& object, std::uint16_t row, std::uint16_t a, std::uint16_t b) {
    for (;;) {
        Segment* s = object.segments;
        while (s && !(s->row == row && s->start <= b && s->end >= a)) s = s->next;
        if (!s) return;
        if (s->start >= a) {
            if (s->end > b) {
                s->start = static_cast<std::uint16_t>(b + 1);
            } else {
                if (s->prev)
                    s->prev->next = s->next;
                else
                    object.segments = s->next;
                if (s->next)
                    s->next->prev = s->prev;
                else
                    object.lastSegment = s->prev;
                cx.segments.give(s);
            }
        } else {
            if (s->end > b) addSegment(cx, object, static_cast<std::uint16_t>(b + 1), s->end, row);
            s->end = static_cast<std::uint16_t>(a - 1);
        }
    }
}

} // namespace ny::line
