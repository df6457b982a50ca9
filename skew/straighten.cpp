// Straightening by two shears.
//
// The page is turned back by t = skewDx / skewDy without computing a rotation per pixel: a vertical
// shear moves every byte column (eight pixel columns, a strip) up or down as a whole by about
// t x - shiftY rows, so that the text lines become level; a horizontal shear then moves every row
// left or right by about shiftX + t' y pixels, so that vertical lines become upright. The second
// factor is reduced to t' = t / (1 + t^2) (|A| / B below), which is what makes the pair leave
// vertical lines upright. Both shears work in place and bring in paper; what passes an edge is lost.
//
// Offsets come from midpoint line stepping. The vertical shear gathers neighbouring byte columns
// with the same offset into runs and moves a run four strips at a time, then two, then one; it
// walks the page row by row (top down for strips going up, bottom up for strips going down), so
// that the rows it reads and writes stay in cache, and it skips rows and strips that are all
// paper. Each strip only ever receives bytes into places that it has already emptied, so paper is
// never copied.
#include <cstring>
#include <vector>

#include "skew/scan.h"
#include "skew/shears.h"

namespace ny::skew {
namespace {

struct StripRun {
    int32_t first, count;
    int64_t d; // rows up (positive) or down (negative)
};

template <class U>
void moveGroup(uint8_t* src, uint8_t* dst, uint8_t paper) {
    U v, p;
    std::memcpy(&v, src, sizeof v);
    std::memset(&p, paper, sizeof p);
    if (v == p) return;
    if (dst) std::memcpy(dst, &v, sizeof v);
    std::memcpy(src, &p, sizeof p);
}

// Moves `count` strips of one row from src to dst (null: the bytes are lost), 4, 2, 1 at a time.
void moveStrips(uint8_t* src, uint8_t* dst, int32_t count, uint8_t paper) {
    int32_t i = 0;
    for (; count - i >= 4; i += 4) moveGroup<uint32_t>(src + i, dst ? dst + i : nullptr, paper);
    if (count - i >= 2) moveGroup<uint16_t>(src + i, dst ? dst + i : nullptr, paper), i += 2;
    if (count - i >= 1) moveGroup<uint8_t>(src + i, dst ? dst + i : nullptr, paper);
}

void sweep(const SkewContext& c, const std::vector<StripRun>& runs, bool upwards) {
    if (runs.empty()) return;
    const int64_t h = c.height;
    for (int64_t k = 0; k < h; ++k) {
        const int64_t s = upwards ? k : h - 1 - k;
        uint8_t* row = c.row(s);
        if (paperRunForward(row, std::size_t(c.rowBytes), c.paperByte) == std::size_t(c.rowBytes)) continue;
        for (const StripRun& run : runs) {
            const int64_t to = s - run.d;
            uint8_t* dst = to >= 0 && to < h ? c.row(to) + run.first : nullptr;
            moveStrips(row + run.first, dst, run.count, c.paperByte);
        }
    }
}

} // namespace

int64_t verticalOffset(const SkewContext& c, int64_t column) {
    const uint64_t x = column == 0 ? 0 : uint64_t(8 * column - 4);
    const uint64_t m = uint64_t(c.skewDx < 0 ? -c.skewDx : c.skewDx), M = uint64_t(c.skewDy);
    // 2 x m stays below 2^63 for x, m below 2^31, so the quotient is exact in 64 bits.
    return c.shiftY - signOf(c.skewDx) * int64_t((2 * x * m + M) / (2 * M));
}

int64_t horizontalOffset(const SkewContext& c, int64_t y) {
    const HorizontalFactor f = horizontalFactor(c.skewDx, c.skewDy);
    LineStepper line(f.a, f.b);
    for (int64_t k = 0; k < y; ++k) line.step();
    return c.shiftX + signOf(c.skewDx) * line.minor;
}

void shearVertical(const SkewContext& c) {
    std::vector<StripRun> up, down;
    StripRun run{0, 0, 0};
    auto close = [&] {
        if (run.count && run.d) (run.d > 0 ? up : down).push_back(run);
    };
    for (int32_t col = 0; col < c.rowBytes; ++col) {
        const int64_t d = verticalOffset(c, col);
        if (run.count && d == run.d) {
            ++run.count;
        } else {
            close();
            run = {col, 1, d};
        }
    }
    close();
    sweep(c, up, true);
    sweep(c, down, false);
}

void shearHorizontal(const SkewContext& c) {
    const HorizontalFactor f = horizontalFactor(c.skewDx, c.skewDy);
    const int64_t sign = signOf(c.skewDx);
    LineStepper line(f.a, f.b);
    for (int64_t y = 0; y < c.height; ++y, line.step()) {
        const int64_t u = c.shiftX + sign * line.minor;
        if (u > 0)
            moveRowLeft(c.row(y), c.rowBytes, c.width, u, c.paperByte, c.lsbFirst);
        else if (u < 0)
            moveRowRight(c.row(y), c.rowBytes, c.width, -u, c.paperByte, c.lsbFirst);
    }
}

uint32_t straightenPage(const SkewContext& c) {
    if (!skewUsable(c)) return StatusSkewUnusable;
    if (c.shearMode != NY_SKEW_SHEAR_HORIZONTAL) shearVertical(c);
    if (c.shearMode != NY_SKEW_SHEAR_VERTICAL) shearHorizontal(c);
    return StatusOk;
}

} // namespace ny::skew
