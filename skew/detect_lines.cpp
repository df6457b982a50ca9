// Skew detection from text lines.
//
// Three rows of the page (the middle, then three quarters and one quarter down) each start a pass:
// a path of paper is traced from the middle of the row to both sides, winding between the text
// lines; straight up from every byte column of the path the nearest ink gives the height of the
// bottom edge of the text line above; straight stretches of that profile become line pieces, and
// the slopes of the pieces, weighted by their length, give the skew. All work is on whole bytes
// (a byte is paper only when all eight pixels are), so the bit order plays no part.
//
// The working arrays are sized from the row: a pass covers T = 2W byte columns and records at
// most W + 1 runs per half, and a pass yields at most one line per piece start, so three passes
// make at most 3T lines. Pages of any width are measured; a row of fewer than 16 pixels has
// nothing to trace and gives no line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "skew/detect_lines.h"

namespace ny::skew {
namespace {

// The pair in 32 bits: on very wide pages the summed lengths can pass 2^31 - 1, so both parts are
// halved together until they fit, which keeps the direction.
void fitPair(int64_t& dx, int64_t& dy) {
    while (std::abs(dx) > INT32_MAX || dy > INT32_MAX) dx /= 2, dy /= 2;
}

} // namespace

void detectSkewFromLines(Context& c, std::size_t lineCapacity) {
    const int32_t W = c.rowBytes / 2 - c.rowBytes / 32;
    if (lineCapacity == 0) lineCapacity = 3 * std::size_t(2 * W) + 1;
    LineList lines(lineCapacity);
    PathTrace trace;
    trace.left.reserve(std::size_t(W) + 1);
    trace.right.reserve(std::size_t(W) + 1);
    Profile profile;
    const int32_t h = c.height;
    for (const int32_t row0 : {h / 2, 3 * (h / 4), h / 4}) {
        trace.row0 = row0;
        traceLeft(c, row0, W, trace.left);
        traceRight(c, row0, W, trace.right);
        buildProfile(c, trace, profile);
        measureProfile(profile, lines);
    }
    chooseDirection(lines.lines(), c.skewDx, c.skewDy);
    if (c.skewDx != 0) {
        dropOutliers(lines.lines());
        sumLines(lines.lines(), c.skewDx, c.skewDy);
        fitPair(c.skewDx, c.skewDy);
    }
}

} // namespace ny::skew
