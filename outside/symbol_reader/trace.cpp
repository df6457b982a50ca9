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
//
// Every look across the bar reads one row: of the picture when the view is transposed, else of
// the picture's columns as rows, transposed eight at a time when first traced. A bar's edges in
// a column are the ends of its run of bar pixels, found 64 pixels at a time as the leading or
// trailing ones of a window of that row; the fitted line is solved again only when a centre
// joins it.
#include "outside/symbol_reader/trace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// Column x of the view, read across the bars: row x of the picture when the view is transposed,
// else column x of the picture as a row. A column outside the view has no bar.
struct Column {
    const uint8_t* bits = nullptr;
    int length = 0, bytes = 0;
    bool invert = false;

    Column(const View& view, int x) : invert(view.invert) {
        const Picture& p = *view.picture;
        if (view.transposed && x >= 0 && x < p.height)
            bits = p.row(x), length = p.width, bytes = int(p.stride);
        else if (!view.transposed && x >= 0 && x < p.width)
            bits = view.columns->row(x), length = p.height, bytes = int(view.columns->stride());
    }

    bool bar(int y) const {
        return unsigned(y) < unsigned(length) && ((bits[y >> 3] >> (7 - (y & 7))) ^ unsigned(invert)) & 1;
    }

    // Pixels p ... p + 63, the first in the top bit; 0 where the row has no byte. Inside the row
    // one load of eight bytes, put in reading order, and the ninth byte's top bits.
    uint64_t window(int p) const {
        const int b = p >> 3, s = p & 7; // b rounds down below zero too
        uint64_t v = 0;
        unsigned next = 0;
        if (b >= 0 && b + 9 <= bytes) {
            std::memcpy(&v, bits + b, 8);
            if constexpr (std::endian::native == std::endian::little) {
                v = (v & 0x00000000FFFFFFFFull) << 32 | (v & 0xFFFFFFFF00000000ull) >> 32;
                v = (v & 0x0000FFFF0000FFFFull) << 16 | (v & 0xFFFF0000FFFF0000ull) >> 16;
                v = (v & 0x00FF00FF00FF00FFull) << 8 | (v & 0xFF00FF00FF00FF00ull) >> 8;
            }
            next = bits[b + 8];
        } else {
            for (int i = 0; i < 8; ++i) v = v << 8 | (b + i >= 0 && b + i < bytes ? bits[b + i] : 0u);
            next = b + 8 >= 0 && b + 8 < bytes ? bits[b + 8] : 0u;
        }
        return s ? v << s | next >> (8 - s) : v;
    }

    // How many bar pixels follow one another from y on, going down (dir 1) or up (dir -1), at
    // most `limit`: 64 pixels at a time, as the leading (or trailing) ones of a window.
    int run(int y, int dir, int limit) const {
        if (y < 0 || y >= length || limit <= 0) return 0;
        const int want = std::min(limit, dir > 0 ? length - y : y + 1);
        const uint64_t flip = invert ? ~uint64_t(0) : 0;
        int n = 0;
        while (n < want) {
            const int p = y + dir * n;
            const int ones =
                dir > 0 ? std::countl_one(window(p) ^ flip) : std::countr_one(window(p - 63) ^ flip);
            n += ones;
            if (ones < 64) break;
        }
        return std::min(n, want);
    }
};

struct Tracer {
    double thickness, module, quarter;
    Edges edges;

    bool present(const Column& c, double y) const {
        const int votes = c.bar(floorInt(y - quarter)) + c.bar(floorInt(y)) + c.bar(floorInt(y + quarter));
        return votes >= 2;
    }

    // The bar at y or a third of a module beside it (a steep bar steps off the prediction
    // before the fit has its slope): the y where it was found.
    std::optional<double> near(const Column& c, double y) const {
        const double shift = std::max(1.0, module / 3);
        for (double d : {0.0, -shift, shift})
            if (present(c, y + d)) return y + d;
        return std::nullopt;
    }

    bool besideAnother(const Column& c, double y, double pitch) const {
        for (int side = -1; side <= 1; side += 2)
            if (!c.bar(floorInt(y + side * 0.5 * pitch)) && present(c, y + side * pitch)) return true;
        return false;
    }

    std::optional<double> centre(const Column& c, double y) const {
        const int reach = std::max(1, int(module / 3));
        int iy = floorInt(y);
        if (!c.bar(iy)) {
            bool found = false;
            for (int d = 1; d <= reach && !found; ++d) {
                if (c.bar(iy - d))
                    iy -= d, found = true;
                else if (c.bar(iy + d))
                    iy += d, found = true;
            }
            if (!found) return std::nullopt;
        }
        // Edges farther out than a bar's thickness and the tolerance are of no use, so the
        // search stops there.
        const double tolerance = std::max(1.5, 0.35 * module);
        const int limit = int(0.5 * thickness + tolerance) + reach + 2;
        const int top = iy - c.run(iy - 1, -1, limit), bottom = iy + c.run(iy + 1, 1, limit);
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

// Tolerances of the walk along a bar, in modules unless they say otherwise.
//
// The walk ends where the bar has been missing for this share of a light module.
constexpr double kLongestGap = 0.7;
// A bar whose edges cannot be measured for this long is no bar: reference columns and the frame's
// sides hide a bar's edges for a module at most, a light row between text lines has none at all.
constexpr double kLongestUnmeasured = 2.5;
// A bar with no light row and another bar beside it for this long is a rule or a stroke of text.
constexpr double kLongestLonely = 4;
// The shares of missed looks below are judged only after this many steps.
constexpr int kFirstJudgedStep = 12;
// Looks that miss the bar more than one time in this many: a line of text, with gaps between
// its letters all along.
constexpr int kMissedOneIn = 5;
// Looks that find the bar but not its edges more than two times in five.
constexpr int kUnmeasuredTimes = 2, kUnmeasuredIn = 5;
// A centre joins the fit when it lies this close to the prediction.
constexpr double kFitJoin = 0.5;
// The fit gives a slope once its centres span this much.
constexpr double kFitSpan = 2;

// One trace: the centre line fitted so far and the counts that judge the bar, shared by the two
// walks from the starting column.
struct Walk {
    const View& view;
    const BarShape& shape;
    const Tracer& tracer;
    int x;        // the starting column
    double y;     // the centre there
    int step;     // columns between looks
    double maxGap; // the longest the bar may be missing, in pixels
    LineFit fit;
    double a = 0, b = 0; // the fitted line, solved again only when a centre joins the fit
    bool fitted = false;
    int steps = 0, gaps = 0, unsure = 0; // looks taken, those that found no bar, no edges

    Walk(const View& v, const BarShape& s, const Tracer& t, int x0, double y0, int stepLength, double longestGap)
        : view(v), shape(s), tracer(t), x(x0), y(y0), step(stepLength), maxGap(longestGap) {}

    enum class End { Reached, NoBar, Unbounded };

    void join(double cx, double centre) {
        fit.add(cx, centre);
        fitted = fit.solve(a, b, kFitSpan * shape.module);
    }

    // Walks from the starting column in direction dir (1 or -1) to where the bar ends: end is
    // the pixel edge there.
    End walk(int dir, double& end) {
        const double module = shape.module;
        double last = y; // the centre last measured on this side, at column lastX
        int lastX = x, good = x, missing = 0, unmeasured = 0, lonely = 0;
        for (int k = 1;; ++k) {
            const int cx = x + dir * k * step;
            // Longer than any bar of a symbol, or into the picture's border, where no quiet zone
            // follows: the light space between lines of text does that when bars are taken to be
            // light.
            if (k * step > shape.maxLength || cx < 0 || cx >= view.width()) return End::Unbounded;
            const Column column(view, cx);
            const double expected = fitted ? a + b * (cx + 0.5) : last + shape.slope * (cx - lastX);
            const std::optional<double> found =
                fitted ? (tracer.present(column, expected) ? std::optional<double>(expected) : std::nullopt)
                       : tracer.near(column, expected);
            ++steps;
            if (!found) {
                missing += step;
                if (++gaps > kFirstJudgedStep && gaps * kMissedOneIn > steps) return End::NoBar;
                if (missing > maxGap) break;
                continue;
            }
            const double predicted = *found;
            missing = 0;
            good = cx;
            if (auto c = tracer.centre(column, predicted); c && std::abs(*c - predicted) <= kFitJoin * module) {
                join(cx + 0.5, *c);
                last = *c;
                lastX = cx;
                unmeasured = 0;
                // A bar of a centre pattern has a light row and another bar beside it on one
                // side or the other.
                if (shape.pitch > 0) {
                    lonely = tracer.besideAnother(column, *c, shape.pitch) ? 0 : lonely + step;
                    if (lonely > kLongestLonely * module) return End::NoBar;
                }
            } else {
                ++unsure;
                if (steps > kFirstJudgedStep && unsure * kUnmeasuredIn > steps * kUnmeasuredTimes) return End::NoBar;
                last = predicted;
                lastX = cx;
                if ((unmeasured += step) > kLongestUnmeasured * module) return End::NoBar;
            }
        }
        good = lastColumn(good, dir, last);
        end = dir > 0 ? good + 1.0 : double(good);
        return End::Reached;
    }

    // The last columns after the last look that found the bar, pixel by pixel.
    int lastColumn(int good, int dir, double last) const {
        for (int i = 1; i <= step + 1; ++i) {
            const int cx = good + dir;
            if (!tracer.present(Column(view, cx), fitted ? a + b * (cx + 0.5) : last)) break;
            good = cx;
        }
        return good;
    }
};

} // namespace

int barRun(const View& view, int x, int y, int dir, int limit) {
    return Column(view, x).run(y, dir, limit);
}

BarTrace traceBar(const View& view, int x, double y, const BarShape& shape, Edges edges) {
    const double module = shape.module;
    const Tracer tracer{shape.thickness, module, std::max(1.0, module / 4), edges};
    BarTrace out;
    const Column first(view, x);
    if (!tracer.present(first, y)) return out;
    if (auto c = tracer.centre(first, y)) y = *c;
    const double maxGap = std::max(1.0, kLongestGap * shape.gap);
    // At least two steps fall into any gap that ends the walk.
    Walk walk(view, shape, tracer, x, y, std::max(1, int(maxGap / 2)), maxGap);
    walk.join(x + 0.5, y);
    double end[2] = {double(x), double(x + 1)};
    for (int dir = 1; dir >= -1; dir -= 2) {
        const Walk::End e = walk.walk(dir, end[dir > 0 ? 1 : 0]);
        if (e == Walk::End::Unbounded) out.unbounded = true;
        if (e != Walk::End::Reached) return out;
    }
    out.x0 = end[0];
    out.x1 = end[1];
    out.samples = int(walk.fit.n);
    if (!walk.fit.solve(out.a, out.b, kFitSpan * module)) {
        out.a = y;
        out.b = 0;
        return out; // too short to be a bar of a symbol
    }
    out.ok = true;
    return out;
}

} // namespace ny::symbol_reader
