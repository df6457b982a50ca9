// Thick parts of line objects: right after the runs are grouped, each object's thickness is
// counted at every position along it (a difference array over its segments, then a running sum).
// Where it is thicker than the bound, or than the object's own median thickness by half again, its
// pixels belong to what touches or overlaps the line (bold type, a beam, a reversed box, the foot
// of a digit) and its segments are cut there, so that neither pass erases them. With
// ThickParts::BeyondRule only what lies beyond the line's own rows is cut where it lies on one side
// of them: a letter or a digit standing on a rule keeps its pixels and the rule under it goes.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {
namespace {

// A stretch a ... b of thick positions, the rows of the line's own pixels beside it (the thin
// positions a - 1 and b + 1) and the rows of its pixels within it.
struct ThickSpan {
    std::uint32_t a, b;
    std::uint16_t lineLo = 0xFFFF, lineHi = 0, lo = 0xFFFF, hi = 0;
};

// For each thick position of the object, the rows that stay in its segments there (keptLo[p] ...
// keptHi[p], none when keptLo > keptHi): the line's own rows beside the span when the span's other
// rows all lie on one side of them; none when they lie on both sides or the span has no thin
// neighbour.
void rowsErasedInThickSpans(const LineObject& o, const std::int32_t* cover, std::int32_t limit,
                            ThickSpan* spans, std::uint16_t* keptLo, std::uint16_t* keptHi) {
    std::uint32_t count = 0;
    for (std::uint32_t p = o.x0; p <= o.x1;) {
        if (cover[p] <= limit) {
            ++p;
            continue;
        }
        const std::uint32_t a = p;
        while (p <= o.x1 && cover[p] > limit) ++p;
        spans[count++] = ThickSpan{a, p - 1};
    }
    auto widen = [](std::uint16_t& lo, std::uint16_t& hi, std::uint16_t row) {
        lo = std::min(lo, row), hi = std::max(hi, row);
    };
    for (const Segment* s = o.segments; s; s = s->next) {
        // The first span that ends at or after the position before the segment.
        ThickSpan* t =
            std::lower_bound(spans, spans + count, std::uint32_t(s->start),
                             [](const ThickSpan& span, std::uint32_t x) { return span.b + 1 < x; });
        for (; t < spans + count && t->a <= std::uint32_t(s->end) + 1; ++t) {
            const bool before = t->a > o.x0 && s->start < t->a && t->a - 1 <= s->end;
            const bool after = t->b + 1 >= s->start && t->b + 1 <= s->end;
            if (before || after) widen(t->lineLo, t->lineHi, s->row);
            if (s->start <= t->b && s->end >= t->a) widen(t->lo, t->hi, s->row);
        }
    }
    for (const ThickSpan* t = spans; t < spans + count; ++t) {
        const bool oneSide = t->lineLo <= t->lineHi && !(t->lo < t->lineLo && t->hi > t->lineHi);
        for (std::uint32_t p = t->a; p <= t->b; ++p)
            keptLo[p] = oneSide ? t->lineLo : 1, keptHi[p] = oneSide ? t->lineHi : 0;
    }
}

} // namespace

LineObject* keepThickParts(Context& cx, LineObject* objects, std::uint32_t positions,
                           std::uint8_t maxThickness, ThickParts parts) {
    if (maxThickness == 0 || !objects) return objects;
    // cover[p]: how many of the object's candidate pixels lie at position p (a difference array
    // first, then its running sum).
    std::int32_t* cover = cx.allocArray<std::int32_t>(std::size_t{positions} + 1);
    // counts[t]: the object's positions t pixels thick, for t up to the bound.
    std::uint32_t* counts = cx.allocArray<std::uint32_t>(std::size_t{maxThickness} + 1);
    ThickSpan* spans = nullptr;
    std::uint16_t *keptLo = nullptr, *keptHi = nullptr;
    if (parts == ThickParts::BeyondRule) {
        spans = cx.allocArray<ThickSpan>(std::size_t{positions} / 2 + 1);
        keptLo = cx.allocArray<std::uint16_t>(std::size_t{positions} + 1);
        keptHi = cx.allocArray<std::uint16_t>(std::size_t{positions} + 1);
    }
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
        if (spans) rowsErasedInThickSpans(*o, cover, limit, spans, keptLo, keptHi);
        // The parts of each segment that stay, in the order of the segments.
        Segment* first = nullptr;
        Segment* last = nullptr;
        for (Segment* s = o->segments; s;) {
            Segment* const after = s->next;
            const std::uint16_t row = s->row;
            auto stays = [&](std::uint32_t p) {
                return cover[p] <= limit || (spans && keptLo[p] <= row && row <= keptHi[p]);
            };
            for (std::uint32_t p = s->start; p <= s->end;) {
                while (p <= s->end && !stays(p)) ++p;
                if (p > s->end) break;
                const std::uint32_t a = p;
                while (p <= s->end && stays(p)) ++p;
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
