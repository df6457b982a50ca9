// Registration: the top-left corner of the page's content, measured along the skew.
//
// The topmost ink is found by looking down the page's byte columns (every eighth pixel column,
// a row counting as ink when any of the byte's pixels is), then refined over the eight pixel
// columns of the winning byte; the leftmost ink by looking along the rows. Both searches skip a
// border margin and take only ink that is thick enough and that follows a wide enough stretch of
// paper, so specks and border noise are passed over. Rows and columns are compared along the
// skew: a column's first ink is corrected by how far the page's horizontal lines have fallen at
// that column, a row's by how far its vertical lines have moved. The top edge and the left edge,
// both drawn with the skew, are then walked towards each other to their crossing, the corner.
//
// The corner is added to the shift that straightening applies: vertically its skew-corrected
// top row, horizontally its column less the horizontal shear's own row term at the row where the
// corner meets that shear, so that it lands on the target. An axis on which no line has
// qualifying ink is left unshifted. Lines are extracted with the run engine; its lists describe at
// most 32,767 pixels, so the searches look at the first 32,767 rows and columns of larger pages.
// Once a first edge position is known, each further line is extracted only as far as it could
// still beat it, which gives the same result at a fraction of the cost.
#include <algorithm>
#include <vector>

#include "frame/units.h"
#include "skew/driver.h"
#include "skew/register.h"
#include "skew/shears.h"

namespace ny::skew {

using runs::RunWord;

RegisterThresholds thresholdsFor(int32_t xRes) {
    if (xRes <= 150) return {8, 2, 20};
    if (xRes <= 250) return {16, 4, 40};
    if (xRes <= 350) return {24, 6, 60};
    if (xRes <= 450) return {28, 7, 65};
    if (xRes <= 550) return {30, 7, 70};
    return {32, 8, 80};
}

uint32_t firstInk(const RunWord* w, uint32_t L, uint32_t gap, uint32_t minInk, uint32_t margin) {
    // Word 2k and 2k + 1 bound paper run k (the header counts as its start), words 2k + 1 and
    // 2k + 2 the ink run after it; all comparisons are on unsigned 16-bit words.
    auto length = [&](std::size_t i) { return uint32_t(RunWord(w[i + 1] - w[i])); };
    std::size_t i = 0;
    while (w[i] < L && w[i + 1] <= margin) i += 2;
    while (w[i] < L && length(i) < gap) i += 2;
    ++i;
    while (w[i] < L && length(i) < minInk) i += 2;
    return w[i];
}

int64_t edgeRowOffset(const Context& c, int64_t x) {
    const int64_t m = c.skewDx < 0 ? -c.skewDx : c.skewDx;
    return -signOf(c.skewDx) * lineOffset(x, m, c.skewDy);
}

int64_t edgeColumnOffset(const Context& c, int64_t y) {
    const int64_t m = c.skewDx < 0 ? -c.skewDx : c.skewDx;
    return signOf(c.skewDx) * lineOffset(y, m, c.skewDy);
}

namespace {

// A digital line stepped one unit along its major axis at a time, in either direction.
struct Walker {
    int64_t major, minor, m2, M2, e;
    Walker(int64_t major0, int64_t minor0, int64_t m, int64_t M)
        : major(major0), minor(minor0), m2(2 * m), M2(2 * M), e(2 * m - M) {}
    // Backwards along the major axis; the minor coordinate moves by `sign` when the error says.
    void back(int64_t sign) {
        --major;
        if (e < 0) {
            e += m2;
        } else {
            minor += sign;
            e += m2 - M2;
        }
    }
    // Forwards: the mirrored rule.
    void forward(int64_t sign) {
        ++major;
        if (e < 0) {
            minor -= sign;
            e -= m2 - M2;
        } else {
            e -= m2;
        }
    }
};

} // namespace

Corner intersectEdges(const Context& c, int64_t xTop, int64_t yTopRaw, int64_t xLeftRaw, int64_t yLeft) {
    if (c.skewDx == 0) return {xLeftRaw, yTopRaw};
    const int64_t m = c.skewDx < 0 ? -c.skewDx : c.skewDx, M = c.skewDy, sign = signOf(c.skewDx);
    // T walks the top edge along x; L walks the left edge along y. Both follow the unsheared
    // page, so both step with major skewDy and minor |skewDx|.
    Walker T(xTop, yTopRaw, m, M), L(yLeft, xLeftRaw, m, M);
    auto tx = [&] { return T.major; };
    auto ty = [&] { return T.minor; };
    auto lx = [&] { return L.minor; };
    auto ly = [&] { return L.major; };
    // The walkers meet within a few steps per pixel of their distance; the bound only guards
    // against a pair that the skew check would not have let through.
    int64_t budget = 4 * (std::abs(xTop - xLeftRaw) + std::abs(yTopRaw - yLeft)) + 64;
    auto go = [&] { return budget-- > 0; };
    if (sign > 0) {
        while (go()) {
            if (lx() >= tx())
                T.forward(sign);
            else if (ly() <= ty())
                L.forward(-sign);
            else
                break;
        }
        while (go()) {
            if (lx() < tx())
                T.back(sign);
            else if (ly() > ty())
                L.back(-sign);
            else
                break;
        }
        return {std::min(lx(), tx()), ty()};
    }
    while (go()) {
        if (ly() <= ty())
            L.forward(-sign);
        else if (lx() >= tx())
            T.forward(sign);
        else
            break;
    }
    while (go()) {
        if (ly() > ty())
            L.back(-sign);
        else if (lx() < tx())
            T.back(sign);
        else
            break;
    }
    return {tx(), ty()};
}

namespace {

// The thresholds, margin, line lengths and run buffer that both searches share.
struct EdgeSearch {
    const Context& c;
    RegisterThresholds t;
    uint32_t margin, columnLength, rowLength;
    std::vector<RunWord> buffer;

    EdgeSearch(const Context& context, int64_t marginPixels)
        : c(context), t(thresholdsFor(context.xRes)),
          // Margins beyond any line leave nothing to search; keep the comparisons within 16 bits.
          margin(uint32_t(std::clamp<int64_t>(marginPixels, 0, runs::kMaxLineLength))),
          columnLength(uint32_t(std::min<int64_t>(context.height, runs::kMaxLineLength))),
          rowLength(uint32_t(std::min<int64_t>(context.width, runs::kMaxLineLength))),
          buffer(std::max<std::size_t>(columnLength + 5, rowLength + 8)) {}

    uint32_t inkIn(uint32_t L) const { return firstInk(buffer.data(), L, t.gap, t.minInk, margin); }
};

} // namespace

// How much of a line needs extracting once a best corrected position is known: a line can only win
// with ink before `limit`, and its first ink there is found the same in the line cut at
// limit + minInk (the paper in front of it and its own least ink lie inside the cut).
uint32_t cutLength(uint32_t full, int64_t limit, uint32_t minInk) {
    return uint32_t(std::clamp<int64_t>(limit + minInk + 1, 0, full));
}

TopEdge findTopEdge(const Context& c, int64_t marginPixels) {
    EdgeSearch s(c, marginPixels);
    TopEdge top;
    const int64_t xEnd = std::min<int64_t>(frame::mulDivRound(c.width, 7, 8), c.width - 1);
    for (int64_t x = (int64_t(s.margin) + 7) / 8 * 8; x <= xEnd; x += 8) {
        const int64_t w = edgeRowOffset(c, x);
        const uint32_t L = top.found ? cutLength(s.columnLength, top.yTop + w, s.t.minInk) : s.columnLength;
        if (L == 0) continue;
        runs::byteColumnToRuns(c.pixels + x / 8, s.buffer.data(), c.stride, L, c.paperIsOne);
        const uint32_t y = s.inkIn(L);
        if (y >= L) continue;
        const int64_t corrected = int64_t(y) - w;
        if (!top.found || corrected < top.yTop) top = {true, x, y, corrected};
    }
    if (!top.found) return top;
    const int64_t x0 = top.xTop;
    for (int64_t x = x0; x < x0 + 8 && x < c.width; ++x) {
        const int64_t w = edgeRowOffset(c, x);
        const uint32_t L = cutLength(s.columnLength, top.yTop + w + 1, s.t.minInk);
        if (L == 0) continue;
        runs::columnBitToRuns(c.pixels + x0 / 8, s.buffer.data(), c.stride, L, uint32_t(x), c.paperIsOne,
                              c.lsbFirst);
        const uint32_t y = s.inkIn(L);
        if (y >= L) continue;
        const int64_t corrected = int64_t(y) - w;
        if (corrected <= top.yTop) top = {true, x, y, corrected};
    }
    return top;
}

LeftEdge findLeftEdge(const Context& c, int64_t marginPixels) {
    EdgeSearch s(c, marginPixels);
    LeftEdge left;
    const int64_t yEnd = std::min<int64_t>(frame::mulDivRound(c.height, 7, 8), c.height - 1);
    for (int64_t y = int64_t(s.margin) + 1; y <= yEnd; ++y) {
        const int64_t h = edgeColumnOffset(c, y);
        const uint32_t L = left.found ? cutLength(s.rowLength, left.xLeft + h, s.t.minInk) : s.rowLength;
        if (L == 0) continue;
        runs::rowToRuns(c.row(y), s.buffer.data(), L, c.paperIsOne, c.lsbFirst);
        const uint32_t x = s.inkIn(L);
        if (x >= L) continue;
        const int64_t corrected = int64_t(x) - h;
        if (!left.found || corrected < left.xLeft) left = {true, x, y, corrected};
    }
    return left;
}

namespace {

// The horizontal shear's offset of row y without the shift.
int64_t rowTerm(const Context& c, int64_t y) {
    const HorizontalFactor f = horizontalFactor(c.skewDx, c.skewDy);
    const int64_t t = lineOffset(y < 0 ? -y : y, f.a, f.b);
    return signOf(c.skewDx) * (y < 0 ? -t : t);
}

} // namespace

frame::Status registerPage(Context& c) {
    if (!skewUsable(c)) return StatusSkewUnusable;
    const int64_t margin = c.margin ? c.margin * 8 : int64_t(thresholdsFor(c.xRes).margin);
    const TopEdge top = findTopEdge(c, margin);
    const LeftEdge left = findLeftEdge(c, margin);

    c.shiftY = top.found ? c.shiftY + top.yTop : 0;
    if (!left.found) {
        c.shiftX = 0;
        return StatusOk;
    }
    const Corner corner = top.found ? intersectEdges(c, top.xTop, top.yTopRaw, left.xLeftRaw, left.yLeft)
                                    : Corner{left.xLeftRaw, left.yLeft};
    // The row at which the corner meets the horizontal shear: after the vertical shear, if any.
    int64_t row = corner.y;
    if (c.shearMode != NY_SKEW_SHEAR_HORIZONTAL) row -= verticalOffset(c, std::max<int64_t>(corner.x, 0) / 8);
    c.shiftX += corner.x - rowTerm(c, row);
    return StatusOk;
}

} // namespace ny::skew
