// Thick parts of line objects: right after the runs are grouped, each object's thickness is
// counted at every position along it (a difference array over its segments, then a running sum).
// Where it is thicker than the bound, or than the object's own median thickness by half again, its
// pixels belong to what touches or overlaps the line (bold type, a beam, a reversed box, the foot
// of a digit) and its segments are cut there, so that neither pass erases them.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {

LineObject* keepThickParts(Context& cx, LineObject* objects, std::uint32_t positions,
                           std::uint8_t maxThickness) {
    if (maxThickness == 0 || !objects) return objects;
    // cover[p]: how many of the object's candidate pixels lie at position p (a difference array
    // first, then its running sum).
    std::int32_t* cover = cx.allocArray<std::int32_t>(std::size_t{positions} + 1);
    // counts[t]: the object's positions t pixels thick, for t up to the bound.
    std::uint32_t* counts = cx.allocArray<std::uint32_t>(std::size_t{maxThickness} + 1);
    LineObject* head = objects;
    for (LineObject* o = objects; o;) {
        LineObject* const next = o->next;
        std::fill(cover + o->x0, cover + o->x1 + 2, 0);
        for (const Segment* s = o->segments; s; s = s->next) ++cover[s->start], --cover[s->end + 1];
        std::fill(counts, counts + maxThickness + 1, 0u);
        std::uint32_t thin = 0;
        for (std::uint32_t p = o->x0; p <= o->x1; ++p) {
            if (p > o->x0) cover[p] += cover[p - 1];
            if (cover[p] > 0 && cover[p] <= maxThickness) ++counts[cover[p]], ++thin;
        }
        // The line's own thickness: the median over its thin positions.
        std::uint32_t median = 0;
        for (std::uint32_t seen = 0; median < maxThickness && 2 * seen < thin;) seen += counts[++median];
        const std::int32_t limit =
            std::min<std::int32_t>(maxThickness, std::int32_t(median + std::max(2u, median / 2)));
        std::uint32_t thick = 0;
        for (std::uint32_t p = o->x0; p <= o->x1; ++p) thick += cover[p] > limit;
        if (thick == 0) {
            o = next;
            continue;
        }
        // The thin parts of each segment, in the order of the segments.
        Segment* first = nullptr;
        Segment* last = nullptr;
        for (Segment* s = o->segments; s;) {
            Segment* const after = s->next;
            for (std::uint32_t p = s->start; p <= s->end;) {
                while (p <= s->end && cover[p] > limit) ++p;
                if (p > s->end) break;
                const std::uint32_t a = p;
                while (p <= s->end && cover[p] <= limit) ++p;
                Segment* piece = cx.take(cx.segments);
                *piece = Segment{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(p - 1), s->row,
                                 last, nullptr};
                if (last)
                    last->next = piece;
                else
                    first = piece;
                last = piece;
            }
            cx.segments.give(s);
            s = after;
        }
        o->segments = first, o->lastSegment = last;
        if (!first) {
            if (o->prev)
                o->prev->next = next;
            else
                head = next;
            if (next) next->prev = o->prev;
            cx.objects.give(o);
        }
        o = next;
    }
    return head;
}

} // namespace ny::line
