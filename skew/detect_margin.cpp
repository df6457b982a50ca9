// Skew detection from the left margin.
//
// The page is assumed to have a straight left edge of content (a text margin, a printed frame,
// the edge of a form). In every row the first ink byte inside a search band near the left border
// gives an edge position (to the byte); in each of six horizontal bands a least-squares line is
// fitted through those positions, repeatedly discarding the points on or right of the line
// (indented lines, gaps) while the fit is poor, so that it settles on the leftmost straight edge.
// The band slopes are sorted, those steeper than 15 degrees trimmed from both ends, and the rest
// combined: the mean of the well-fitting bands, or else the mean of the closest neighbouring pair.
//
// A band whose edge is perfectly straight ends its rounds with error 0 and succeeds with its
// slope; a fit over fewer than two rows fails its band; the search band is clipped to the row.
// The fits are made over row numbers counted from the band's first row, which gives the same slope
// as the page's row numbers with less rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "skew/driver.h"
#include "skew/margin.h"
#include "skew/scan.h"

namespace ny::skew {
namespace {

constexpr double kSteepest = 0.267949; // tangent of 15 degrees
constexpr double kGoodError = 25.0;
constexpr double kPoorError = 100.0;
constexpr int64_t kMarginSkewDy = 3300;

struct Point {
    double i, x;
};

struct Line {
    bool ok;
    double h, g;
};

Line leastSquares(const std::vector<Point>& points) {
    const double n = double(points.size());
    if (points.size() < 2) return {false, 0, 0};
    double si = 0, sx = 0, sii = 0, sxi = 0;
    for (const Point& p : points) si += p.i, sx += p.x, sii += p.i * p.i, sxi += p.x * p.i;
    const double den = sii - si * si / n;
    if (!(den > 0)) return {false, 0, 0};
    const double h = (sxi - sx * si / n) / den;
    return {true, h, (sx - h * si) / n};
}

double residual(const Point& p, const Line& l) {
    return p.x - (l.h * p.i + l.g);
}

double meanSquare(const std::vector<Point>& points, const Line& l) {
    double sum = 0;
    for (const Point& p : points) sum += residual(p, l) * residual(p, l);
    return sum / double(points.size());
}

} // namespace

int64_t marginEdge(const Context& c, int64_t y) {
    const int64_t first = std::min<int64_t>(c.margin, c.rowBytes);
    const int64_t end = std::min<int64_t>(c.margin + c.searchWidth, c.rowBytes);
    if (end <= first) return -1;
    const std::size_t n = std::size_t(end - first);
    const std::size_t paper = paperRunForward(c.row(y) + first, n, c.paperByte);
    return paper == n ? -1 : 8 * int64_t(paper);
}

BandFit fitMarginBand(const Context& c, int64_t firstRow, int64_t endRow) {
    const std::size_t least = std::size_t((endRow - firstRow) / 10);
    std::vector<Point> points;
    points.reserve(std::size_t(endRow - firstRow));
    for (int64_t y = firstRow; y < endRow; ++y) {
        const int64_t x = marginEdge(c, y);
        if (x >= 0) points.push_back({double(y - firstRow), double(x)});
    }
    if (points.size() < least) return {false, 0, 0};
    Line line = leastSquares(points);
    if (!line.ok) return {false, 0, 0};
    double e = meanSquare(points, line);
    while (e > kPoorError) {
        std::vector<Point> kept;
        for (const Point& p : points)
            if (residual(p, line) < 0) kept.push_back(p);
        if (kept.size() < least || kept.empty()) return {false, 0, 0};
        e = meanSquare(kept, line);
        points.swap(kept);
        line = leastSquares(points);
        if (!line.ok) return {false, 0, 0};
    }
    if (e == 0) return {true, line.h, 0};
    std::vector<Point> accepted;
    for (const Point& p : points)
        if (residual(p, line) * residual(p, line) < 1.5 * e) accepted.push_back(p);
    if (accepted.size() < least) return {false, 0, 0};
    const Line fit = leastSquares(accepted);
    if (!fit.ok) return {false, 0, 0};
    return {true, fit.h, meanSquare(accepted, line)};
}

int64_t combineMarginSlots(std::vector<BandFit> slots) {
    if (slots.empty()) slots.push_back({true, 0, 0});
    std::stable_sort(slots.begin(), slots.end(),
                     [](const BandFit& a, const BandFit& b) { return a.slope < b.slope; });
    std::size_t lo = 0, hi = slots.size() - 1;
    while (hi > 0 && slots[hi].slope > kSteepest) --hi;
    while (lo < hi && slots[lo].slope < -kSteepest) ++lo;
    double s;
    if (lo == hi) {
        s = slots[lo].slope;
    } else {
        double sum = 0;
        int good = 0;
        for (std::size_t k = lo; k <= hi; ++k)
            if (slots[k].error < kGoodError) sum += slots[k].slope, ++good;
        if (good) {
            s = sum / good;
        } else {
            std::size_t best = lo;
            for (std::size_t k = lo + 1; k < hi; ++k)
                if (slots[k + 1].slope - slots[k].slope < slots[best + 1].slope - slots[best].slope) best = k;
            s = (slots[best].slope + slots[best + 1].slope) / 2;
        }
    }
    const double dx = std::trunc(s * double(kMarginSkewDy));
    return int64_t(std::clamp(dx, double(INT32_MIN), double(INT32_MAX)));
}

void detectSkewFromMargin(Context& c) {
    const int64_t q = c.height / 6, r = c.height % 6;
    std::vector<BandFit> slots;
    for (int64_t k = 0; k < 6; ++k) {
        const BandFit fit = fitMarginBand(c, r / 2 + k * q, r / 2 + (k + 1) * q);
        if (fit.ok) slots.push_back(fit);
    }
    c.skewDx = combineMarginSlots(std::move(slots));
    c.skewDy = kMarginSkewDy;
}

} // namespace ny::skew
