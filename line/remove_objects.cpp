// Erasing objects: the objects that pass the erase test have each of their segments cut out of the
// list of its row. Segments on rows outside the array (the edge rows of an object at the border)
// are skipped.
//
// A row is rebuilt once, whatever the number of segments cut from it: cutting one segment at a
// time rebuilt the row for each, which made a noisy row of k runs that lose k small objects cost
// k^2. The segments are sorted by row with a count per row, then by start within each row, and
// overlapping or touching ones are joined; the lists are ascending runs of ink, so cutting the
// joined ranges at once leaves the same runs as cutting the segments one after another. Where no
// run of the row splits, the row is cut in place instead of rebuilt.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {

std::uint32_t removeObjects(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength,
                            float ratio, std::uint8_t* cut) {
    std::uint32_t erased = 0, total = 0;
    for (LineObject* o = objects; o; o = o->next) {
        if (!erasedByTest(*o, minLength, ratio)) continue;
        ++erased;
        for (Segment* s = o->segments; s; s = s->next) total += s->row < lists.count;
    }
    if (total == 0) return erased;

    // first[row] ... first[row + 1] - 1: the row's ranges in `cuts`.
    std::uint32_t* first = cx.allocArray<std::uint32_t>(std::size_t{lists.count} + 1);
    std::fill(first, first + lists.count + 1, 0u);
    for (LineObject* o = objects; o; o = o->next)
        if (erasedByTest(*o, minLength, ratio))
            for (Segment* s = o->segments; s; s = s->next)
                if (s->row < lists.count) ++first[s->row + 1];
    for (std::uint32_t r = 0; r < lists.count; ++r) first[r + 1] += first[r];
    Cut* cuts = cx.allocArray<Cut>(total);
    std::uint32_t* fill = cx.allocArray<std::uint32_t>(lists.count);
    std::copy(first, first + lists.count, fill);
    for (LineObject* o = objects; o; o = o->next)
        if (erasedByTest(*o, minLength, ratio))
            for (Segment* s = o->segments; s; s = s->next)
                if (s->row < lists.count)
                    cuts[fill[s->row]++] = Cut{s->start, static_cast<std::uint16_t>(s->end + 1u)};

    for (std::uint32_t r = 0; r < lists.count; ++r) {
        Cut* const begin = cuts + first[r];
        Cut* const end = cuts + first[r + 1];
        if (begin == end) continue;
        if (cut) cut[r] = 1;
        std::sort(begin, end, [](const Cut& x, const Cut& y) { return x.a < y.a; });
        Cut* joined = begin;
        for (Cut* c = begin + 1; c != end; ++c)
            if (c->a <= joined->b)
                joined->b = std::max(joined->b, c->b);
            else
                *++joined = *c;
        const std::uint32_t count = static_cast<std::uint32_t>(joined - begin + 1);
        if (!cutRunsInPlace(lists.lists[r], lists.length, begin, count))
            cutRuns(cx, &lists.lists[r], lists.length, begin, count);
    }
    return erased;
}

} // namespace ny::line
