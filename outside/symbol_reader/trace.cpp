// Bar following.
//
// From its starting column the tracer walks along the bar in steps of a third of a module or
// less. At each step it predicts the centre from a straight line fitted to the centres measured
// so far (before there are enough, from the slope of the stack's first bar), looks at three
// pixels across the bar there (centre and a quarter module either side; two of three must have
// the bar's colour, which rides over single-pixel specks) and, when the bar is present, measures
// its top and bottom edges in that column. A centre is taken from both edges when the thickness
// is right, else from the edge that sits where it should (a bar touching dark data modules on one
// side keeps its other edge clean), and joins the fit when it lies within half a module of the
// prediction.
//
// A bar whose edges cannot be measured for 2.5 modules, or which runs for 4 modules without a
// light row and another bar beside it, or whose samples miss it more than one time in five (or
// its edges two times in five), or which runs into the picture's border, is no bar of a centre
// pattern: text lines, rules and specks give up early. The walk ends where the bar has been
// missing for 0.7 of a light module: a speck does not stop it, a light data module or the quiet
// zone does; the last columns are then walked pixel by pixel to place the end to within a pixel.
#include "outside/symbol_reader/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ny::symbol_reader {
namespace {

int floorInt(double v) {
    const int i = int(v);
    return i - (v < i);
}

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
        const int votes = view.bar(x, floorInt(y - quarter)) + view.bar(x, floorInt(y)) +
                          view.bar(x, floorInt(y + quarter));
        return votes >= 2;
    }

    // The bar at y or a third of a module beside it (a steep bar steps off the prediction
    // before the fit has its slope): the y where it was found.
    std::optional<double> near(int x, double y) const {
        const double shift = std::max(1.0, module / 3);
        for (double d : {0.0, -shift, shift})
            if (present(x, y + d)) return y + d;
        return std::nullopt;
    }

    bool besideAnother(int x, double y, double pitch) const {
        for (int side = -1; side <= 1; side += 2)
            if (!view.bar(x, floorInt(y + side * 0.5 * pitch)) && present(x, y + side * pitch)) return true;
        return false;
    }

    std::optional<double> centre(int x, double y) const {
        const int reach = std::max(1, int(module / 3));
        int iy = floorInt(y);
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
        // Edges farther out than a bar's thickness and the tolerance are of no use, so the
        // search stops there.
        const double tolerance = std::max(1.5, 0.35 * module);
        const int limit = int(0.5 * thickness + tolerance) + reach + 2;
        int top = iy, bottom = iy;
        while (iy - top < limit && view.bar(x, top - 1)) --top;
        while (bottom - iy < limit && view.bar(x, bottom + 1)) ++bottom;
        const double topEdge = top, bottomEdge = bottom + 1.0;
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

BarTrace traceBar(const View& view, int x, double y, const BarShape& shape, Edges edges) {
    const double module = shape.module, maxLength = shape.maxLength;
    const double maxGap = std::max(1.0, 0.7 * shape.gap);
    Tracer t{view, shape.thickness, module, std::max(1.0, module / 4), edges};
    BarTrace out;
    if (!t.present(x, y)) return out;
    LineFit fit;
    if (auto c = t.centre(x, y)) y = *c;
    fit.add(x + 0.5, y);
    // At least two steps fall into any gap that ends the walk.
    const int step = std::max(1, int(maxGap / 2));
    double end[2] = {double(x), double(x + 1)};
    int steps = 0, gaps = 0, unsure = 0; // steps taken, those that found no bar, no edges
    for (int dir = 1; dir >= -1; dir -= 2) {
        double last = y; // the centre last measured on this side, at column lastX
        int lastX = x, good = x, missing = 0, unmeasured = 0, lonely = 0;
        for (int k = 1;; ++k) {
            const int cx = x + dir * k * step;
            // Longer than any bar of a symbol, or into the picture's border, where no quiet zone
            // follows: the light space between lines of text does that when bars are taken to be
            // light.
            if (k * step > maxLength || cx < 0 || cx >= view.width()) {
                out.unbounded = true;
                return out;
            }
            double a, b;
            const bool fitted = fit.solve(a, b, 2 * module);
            const double expected = fitted ? a + b * (cx + 0.5) : last + shape.slope * (cx - lastX);
            const std::optional<double> found =
                fitted ? (t.present(cx, expected) ? std::optional<double>(expected) : std::nullopt)
                       : t.near(cx, expected);
            ++steps;
            if (!found) {
                missing += step;
                // A bar of a centre pattern is solid; a line of text has gaps between its
                // letters all along.
                if (++gaps > 12 && gaps * 5 > steps) return out;
                if (missing > maxGap) break;
                continue;
            }
            const double predicted = *found;
            missing = 0;
            good = cx;
            if (auto c = t.centre(cx, predicted); c && std::abs(*c - predicted) <= 0.5 * module) {
                fit.add(cx + 0.5, *c);
                last = *c;
                lastX = cx;
                unmeasured = 0;
                // A bar of a centre pattern has a light row and another bar beside it on one
                // side or the other; a rule or a stroke of text soon has neither.
                if (shape.pitch > 0) {
                    lonely = t.besideAnother(cx, *c, shape.pitch) ? 0 : lonely + step;
                    if (lonely > 4 * module) return out;
                }
            } else {
                ++unsure;
                if (steps > 12 && unsure * 5 > steps * 2) return out;
                last = predicted;
                lastX = cx;
                // Reference columns and the frame's sides hide a bar's edges for a module at
                // most; a light row between text lines has none at all.
                if ((unmeasured += step) > 2.5 * module) return out;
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
