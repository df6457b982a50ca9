// Straightening by two shears.
//
// The page is turned back by t = skewDx / skewDy without computing a rotation per pixel: a vertical
// shear moves every byte column (eight pixel columns, a strip) up by about shiftY - t x rows (down
// when that is negative), so that the text lines become level; a horizontal shear then moves every
// row left by about shiftX + t' y pixels (right when negative), so that vertical lines become
// upright. The second factor is reduced to t' = t / (1 + t^2) (|A| / B below), which is what makes
// the pair leave vertical lines upright at any angle. Both shears work in place and bring in paper;
// what passes an edge is lost. Offsets come from midpoint line stepping, in 64 bits.
//
// The vertical shear gathers neighbouring byte columns with the same offset into runs and walks
// the page once per direction, row by row: top down for strips going up, bottom up for strips
// going down. A row is handled eight byte columns at a time: a word whose moving bytes are all
// paper is passed over, otherwise each run's part of it is merged into its target row under a
// byte mask (a word inside one run moves eight strips at once). A strip only ever receives bytes
// into places that it has already emptied, so paper is never copied, and the rows read and written
// stay within a band as deep as the largest offset. On the standard page this ran three times
// faster than moving the strips of each run four, two and one at a time (1.0 against 3.0 ms).
#include <algorithm>
#include <cstring>
#include <vector>

#include "skew/scan.h"
#include "skew/shears.h"

namespace ny::skew {
namespace {

// The vertical shear's plan. The row is cut into windows of eight byte columns (the last window
// ends at the row's last byte and overlaps the one before it), and each window into the parts
// where runs of equal offset cross it: a part is a byte mask of the window and the offset its
// strips move by. A window inside one run is one part that moves eight strips at once.
struct StripPart {
    uint64_t mask;
    int64_t d; // rows up (positive) or down (negative)
};
struct StripWindow {
    int32_t first;           // first byte column of the window
    uint64_t mask[2];        // the bytes that move up / down
    std::size_t parts[2][2]; // [direction][begin, end) into StripPlan::parts
};
struct StripPlan {
    std::size_t width = 8; // bytes per window (fewer only in rows of under eight bytes)
    std::vector<StripWindow> windows;
    std::vector<StripPart> parts;
};

uint64_t byteMask(int32_t from, int32_t to) {
    uint8_t bytes[8] = {};
    for (int32_t i = from; i < to; ++i) bytes[i] = 0xFF;
    uint64_t m;
    std::memcpy(&m, bytes, 8);
    return m;
}

StripPlan planStrips(const Context& c) {
    StripPlan plan;
    const int32_t n = c.rowBytes;
    plan.width = std::size_t(std::min(n, 8));
    std::vector<int64_t> d(static_cast<std::size_t>(n));
    for (int32_t col = 0; col < n; ++col) d[col] = verticalOffset(c, col);
    for (int32_t covered = 0; covered < n;) {
        const int32_t first = std::min(covered, n - int32_t(plan.width));
        StripWindow w{first, {0, 0}, {{0, 0}, {0, 0}}};
        for (int dir = 0; dir < 2; ++dir) {
            w.parts[dir][0] = plan.parts.size();
            for (int32_t col = covered; col < first + int32_t(plan.width);) {
                int32_t end = col + 1;
                while (end < first + int32_t(plan.width) && d[end] == d[col]) ++end;
                if (dir == 0 ? d[col] > 0 : d[col] < 0) {
                    const uint64_t m = byteMask(col - first, end - first);
                    plan.parts.push_back({m, d[col]});
                    w.mask[dir] |= m;
                }
                col = end;
            }
            w.parts[dir][1] = plan.parts.size();
        }
        if (w.mask[0] | w.mask[1]) plan.windows.push_back(w);
        covered = first + int32_t(plan.width);
    }
    return plan;
}

// One pass over the rows moves every strip that goes up (top row first) or down (bottom row
// first). A window whose moving bytes are all paper is passed over; otherwise each part's bytes
// are merged into row r - d, where the same strips were emptied when the pass went through that
// row, and the window's moving bytes become paper. So paper is never copied, every byte is moved
// at most once, and the rows touched form a band as deep as the largest offset, which stays in
// cache.
void moveStripRows(const Context& c, const StripPlan& plan, int dir) {
    const int64_t h = c.height;
    const uint64_t paper = paperWord(c.paperByte);
    const std::size_t width = plan.width;
    auto load = [&](const uint8_t* p) {
        uint64_t v = paper;
        if (width == 8)
            std::memcpy(&v, p, 8);
        else
            std::memcpy(&v, p, width);
        return v;
    };
    auto store = [&](uint8_t* p, uint64_t v) {
        if (width == 8)
            std::memcpy(p, &v, 8);
        else
            std::memcpy(p, &v, width);
    };
    // Rows whose every target lies inside the page take the short path without bounds checks.
    int64_t dMin = 0, dMax = 0;
    std::vector<std::ptrdiff_t> delta(plan.parts.size());
    for (std::size_t i = 0; i < plan.parts.size(); ++i) {
        const int64_t d = plan.parts[i].d;
        if ((dir == 0) == (d > 0)) dMin = std::min(dMin, d), dMax = std::max(dMax, d);
        delta[i] = std::ptrdiff_t(-d) * c.stride;
    }
    for (int64_t k = 0; k < h; ++k) {
        const int64_t r = dir == 0 ? k : h - 1 - k;
        const bool inside = r - dMax >= 0 && r - dMin < h;
        uint8_t* row = c.row(r);
        for (const StripWindow& w : plan.windows) {
            const uint64_t moving = w.mask[dir];
            uint8_t* at = row + w.first;
            const uint64_t v = load(at);
            if (((v ^ paper) & moving) == 0) continue;
            for (std::size_t i = w.parts[dir][0]; i < w.parts[dir][1]; ++i) {
                const StripPart& part = plan.parts[i];
                if (!inside) {
                    const int64_t to = r - part.d;
                    if (to < 0 || to >= h) continue;
                }
                uint8_t* dst = at + delta[i];
                store(dst, (load(dst) & ~part.mask) | (v & part.mask));
            }
            store(at, (v & ~moving) | (paper & moving));
        }
    }
}

} // namespace

int64_t verticalOffset(const Context& c, int64_t column) {
    const int64_t x = column == 0 ? 0 : 8 * column - 4;
    return c.shiftY - signOf(c.skewDx) * lineOffset(x, c.skewDx < 0 ? -c.skewDx : c.skewDx, c.skewDy);
}

int64_t horizontalOffset(const Context& c, int64_t y) {
    const HorizontalFactor f = horizontalFactor(c.skewDx, c.skewDy);
    return c.shiftX + signOf(c.skewDx) * lineOffset(y, f.a, f.b);
}

void shearVertical(const Context& c) {
    const StripPlan plan = planStrips(c);
    bool up = false, down = false;
    for (const StripWindow& w : plan.windows) up |= w.mask[0] != 0, down |= w.mask[1] != 0;
    if (up) moveStripRows(c, plan, 0);
    if (down) moveStripRows(c, plan, 1);
}

void shearHorizontal(const Context& c) {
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

uint32_t straightenPage(const Context& c) {
    if (!skewUsable(c)) return StatusSkewUnusable;
    if (c.shearMode != NY_SKEW_SHEAR_HORIZONTAL) shearVertical(c);
    if (c.shearMode != NY_SKEW_SHEAR_VERTICAL) shearHorizontal(c);
    return StatusOk;
}

} // namespace ny::skew
