// Erasing objects: the objects that pass the erase test have each of their segments cut out of the
// list of its row. Segments on rows outside the array (the edge rows of an object at the border)
// are skipped.
#include "line/detect.h"

namespace ny::line {

std::uint32_t removeObjects(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength,
                            float ratio) {
    std::uint32_t erased = 0;
    for (LineObject* o = objects; o; o = o->next) {
        if (!erasedByTest(*o, minLength, ratio)) continue;
        ++erased;
        for (Segment* s = o->segments; s; s = s->next)
            if (s->row < lists.count) cutRun(cx, &lists.lists[s->row], lists.length, s->start, s->end + 1u);
    }
    return erased;
}

} // namespace ny::line
