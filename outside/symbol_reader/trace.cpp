// Bar following.
//
// From its starting column the tracer walks along the bar in steps of half a module. At each
// step it predicts the centre from a straight line fitted to the centres measured so far, looks
// at three pixels across the bar there (centre and a quarter module either side; two of three
// must have the bar's colour, which rides over single-pixel specks) and, when the bar is present,
// measures its top and bottom edges in that column. A centre is taken from both edges when the
// thickness is right, else from the edge that sits where it should (a bar touching dark data
// modules on one side keeps its other edge clean), and joins the fit when it lies within half a
// module of the prediction. The walk ends after 1.25 modules without the bar, which crosses a
// reference column or a speck but not the two-module quiet zone; the last columns are then
// walked pixel by pixel to place the end to within a pixel.
#include "outside/symbol_reader/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ny::symbol_reader {
namespace {

struct LineFit {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    double lowX = 1e300, highX = -1e300;
    void add(double x, double y) {
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        lowX = std::min(lowX, x), highX = std::max(highX, x);
    }
    // y = a + b x; false while the points span too little to give a slope.
    bool solve(double& a, double& b, double minSpan) const {
        if (n < 3 || highX - lowX < minSpan) return false;
        const double det = n * sxx - sx * sx;
        if (std::abs(det) < 1e-9) return false;
        b = (n * sxy - sx * sy) / det;
        a = (sy - b * sx) / n;
        return true;
    }
};

struct Tracer {
    const View& view;
    double thickness, module, quarter;
    Edges edges;

    bool present(int x, double y) const {
        const int votes = view.bar(x, int(std::floor(y - quarter))) + view.bar(x, int(std::floor(y))) +
                          view.bar(x, int(std::floor(y + quarter)));
        return votes >= 2;
    }

    std::optional<double> centre(int x, double y) const {
        const int reach = std::max(1, int(module / 3));
        int iy = int(std::floor(y));
        if (!view.bar(x, iy)) {
            bool found = false;
            for (int d = 1; d <= reach && !found; ++d) {
                if (view.bar(x, iy - d))
                    iy -= d, found = true;
                else if (view.bar(x, iy + d))
                    iy += d, found = true;
            }
            if (!found) return std::nullopt;
        }
        const int limit = int(3 * module) + 2;
        int top = iy, bottom = iy;
        while (iy - top < limit && view.bar(x, top - 1)) --top;
        while (bottom - iy < limit && view.bar(x, bottom + 1)) ++bottom;
        const double topEdge = top, bottomEdge = bottom + 1.0;
        const double tolerance = std::max(1.5, 0.35 * module);
        if (edges == Edges::Both && std::abs(bottomEdge - topEdge - thickness) <= tolerance)
            return 0.5 * (topEdge + bottomEdge);
        if (edges != Edges::BottomOnly && std::abs(topEdge - (y - 0.5 * thickness)) <= tolerance)
            return topEdge + 0.5 * thickness;
        if (edges != Edges::TopOnly && std::abs(bottomEdge - (y + 0.5 * thickness)) <= tolerance)
            return bottomEdge - 0.5 * thickness;
        return std::nullopt;
    }
};

} // namespace

BarTrace traceBar(const View& view, int x, double y, double thickness, double module, Edges edges,
                  double maxLength) {
    Tracer t{view, thickness, module, std::max(1.0, module / 4), edges};
    BarTrace out;
    if (!t.present(x, y)) return out;
    LineFit fit;
    if (auto c = t.centre(x, y)) y = *c;
    fit.add(x + 0.5, y);
    const int step = std::max(1, int(std::lround(module / 2)));
    double end[2] = {double(x), double(x + 1)};
    for (int dir = 1; dir >= -1; dir -= 2) {
        double last = y; // the centre last measured on this side
        int good = x, missing = 0;
        for (int k = 1; k * step <= maxLength; ++k) {
            const int cx = x + dir * k * step;
            double a, b;
            const double predicted = fit.solve(a, b, 2 * module) ? a + b * (cx + 0.5) : last;
            if (!t.present(cx, predicted)) {
                missing += step;
                if (missing > 1.25 * module) break;
                continue;
            }
            missing = 0;
            good = cx;
            if (auto c = t.centre(cx, predicted); c && std::abs(*c - predicted) <= 0.5 * module) {
                fit.add(cx + 0.5, *c);
                last = *c;
            } else {
                last = predicted;
            }
        }
        // The last columns pixel by pixel.
        double a, b;
        const bool line = fit.solve(a, b, 2 * module);
        for (int i = 1; i <= step + 1; ++i) {
            const int cx = good + dir;
            if (!t.present(cx, line ? a + b * (cx + 0.5) : last)) break;
            good = cx;
        }
        end[dir > 0 ? 1 : 0] = dir > 0 ? good + 1.0 : double(good);
    }
    out.x0 = end[0];
    out.x1 = end[1];
    out.samples = int(fit.n);
    if (!fit.solve(out.a, out.b, 2 * module)) {
        out.a = y;
        out.b = 0;
        return out; // too short to be a bar of a symbol
    }
    out.ok = true;
    return out;
}

} // namespace ny::symbol_reader
