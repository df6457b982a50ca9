// Registration: the stages of registerPage, exposed for the tests.
#pragma once

#include <cstdint>

#include "runs/runs.h"
#include "skew/context.h"

namespace ny::skew {

// Least paper run in front of the ink, least ink run and default margin (pixels) by resolution.
struct RegisterThresholds {
    uint32_t gap, minInk, margin;
};
RegisterThresholds thresholdsFor(int32_t xRes);

// The position of the first qualifying ink run of a run list of a line of length L, or a value
// >= L when there is none.
uint32_t firstInk(const runs::RunWord* list, uint32_t L, uint32_t gap, uint32_t minInk, uint32_t margin);

// Rows by which the page's horizontal lines move down over x pixels, and pixels by which its
// vertical lines move right over y rows.
int64_t edgeRowOffset(const Context& c, int64_t x);
int64_t edgeColumnOffset(const Context& c, int64_t y);

// The content's first rows and columns along the skew; found is false when no line of that
// direction has qualifying ink. marginPixels is the border distance both searches skip.
struct TopEdge {
    bool found = false;
    int64_t xTop = 0, yTopRaw = 0, yTop = 0;
};
struct LeftEdge {
    bool found = false;
    int64_t xLeftRaw = 0, yLeft = 0, xLeft = 0;
};
TopEdge findTopEdge(const Context& c, int64_t marginPixels);
LeftEdge findLeftEdge(const Context& c, int64_t marginPixels);

struct Corner {
    int64_t x, y;
};
// The crossing of the top edge through (xTop, yTopRaw) and the left edge through
// (xLeftRaw, yLeft), both drawn with the skew.
Corner intersectEdges(const Context& c, int64_t xTop, int64_t yTopRaw, int64_t xLeftRaw, int64_t yLeft);

} // namespace ny::skew
