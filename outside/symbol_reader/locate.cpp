// Locating a symbol from its centre pattern.
//
// Every version has the same centre pattern, only the counts differ: k full bars across the whole
// width W, then a frame of W - 2 modules (its top and bottom and its n inner bars all reach from
// column 1 to column W - 2), every bar one module thick and two modules below the one before. So
// the bars of a pattern, followed along their length, tell the version by how many are long (k)
// and how many are two modules shorter (n + 2) — the eight versions have eight different pairs —
// and tell the symbol's turn: the long bars lie on the side of the top of the symbol.
//
// The seed scan line gives the bars it crossed (the bar-coloured runs among its equal runs, and
// the runs on either side, which may be a bar grown into dark data modules). Each is traced; then
// bars are probed for two modules above the topmost and below the bottommost until none is found,
// so that a bar the scan line missed still joins the stack. The stack is the run of long bars,
// evenly two modules apart, that holds the longest one.
//
// Geometry follows from the traced bars: their common slope gives the direction of the symbol's
// rows; their ends give the left and right edges of the symbol (a full bar spans columns 0 to
// W - 1, a frame bar columns 1 to W - 2) and so the module width; their distances give the module
// height, taken equal to the width when the two agree within 6 percent (square modules, whatever
// the measuring noise of a short stack), and their positions give the row offset. Ink spread (dark
// runs longer than light ones across the bars) moves every edge outwards by the same amount,
// which is measured on the seed line and taken off the bar ends.
#include "outside/symbol_reader/locate.h"

#include <algorithm>
#include <cmath>

#include "codeone/version_table.h"

namespace ny::symbol_reader {
namespace {

using codeone::VersionInfo;

// Rows of the centre pattern: bar i of the stack (from the full-bar end) lies in row a + 1 + 2i.
int stackRow(const VersionInfo& v, int i) {
    return v.upperRows + 1 + 2 * i;
}

const VersionInfo* versionOf(int full, int frame) {
    for (const VersionInfo& v : codeone::kVersions)
        if (v.fullBars == full && v.innerBars + 2 == frame) return &v;
    return nullptr;
}

struct Stack {
    std::vector<BarTrace> bars; // ordered from the full-bar end
    int rowSign = 1;            // +1: the full bars are on the top side in the view
};

struct Seed {
    double thickness = 0; // mean thickness of the bars crossed
    double gap = 0;       // mean thickness of the light rows between them
    double module() const { return 0.5 * (thickness + gap); }
};

Placement place(const View& view, const Stack& stack, const VersionInfo& v, const Seed& seed, double xm,
                bool& sane) {
    const std::vector<BarTrace>& bars = stack.bars;
    double weight = 0, slope = 0;
    for (const BarTrace& b : bars) weight += b.length(), slope += b.length() * b.b;
    slope /= weight;
    const double c = 1 / std::sqrt(1 + slope * slope);
    const double dx = c, dy = slope * c;  // along the rows of the symbol (in the view)
    const double nx = -slope * c, ny = c; // across them
    // How far ink spread (or, below zero, fading) moved every edge outwards.
    const double spread = (seed.thickness - seed.gap) / 4 * c;

    // Along the bars: the symbol's left and right edges from every bar's ends.
    std::vector<double> h(bars.size()), u0(bars.size()), u1(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const double a = bars[i].y(xm) - slope * xm; // the bar's line with the common slope
        h[i] = a * c;
        u0[i] = c * (bars[i].x0 * (1 + slope * slope) + slope * a);
        u1[i] = c * (bars[i].x1 * (1 + slope * slope) + slope * a);
    }
    double span = 0, spanWeight = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const int modules = int(i) < v.fullBars ? v.width : v.width - 2;
        span += u1[i] - u0[i] - 2 * spread;
        spanWeight += modules;
    }
    const double moduleWidth = span / spanWeight;
    double left = 0, right = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const double inset = int(i) < v.fullBars ? 0 : moduleWidth;
        left += u0[i] + spread - inset;
        right += u1[i] - spread + inset;
    }
    left /= double(bars.size());
    right /= double(bars.size());
    const double mx = (right - left) / v.width;

    // Across the bars: the module height from the bars' distances, then the row offset.
    double sr = 0, sh = 0, srr = 0, srh = 0;
    const double count = double(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const double r = stackRow(v, int(i)) + 0.5;
        sr += r, sh += h[i], srr += r * r, srh += r * h[i];
    }
    const double fitted = std::abs((count * srh - sr * sh) / (count * srr - sr * sr));
    const double my = std::abs(fitted / mx - 1) < 0.06 ? mx : fitted;
    double top = 0;
    for (size_t i = 0; i < bars.size(); ++i) top += h[i] - stack.rowSign * (stackRow(v, int(i)) + 0.5) * my;
    top /= count;

    // The width in modules must agree with the version.
    const double across = seed.module() * c;
    sane = std::abs((right - left) / across / v.width - 1) < 0.2 && std::abs(my / across - 1) < 0.25;

    const int colSign = view.transposed ? -stack.rowSign : stack.rowSign;
    const double start = colSign > 0 ? left : right;
    double ox = start * dx + top * nx, oy = start * dy + top * ny;
    double cx = colSign * mx * dx, cy = colSign * mx * dy;
    double rx = stack.rowSign * my * nx, ry = stack.rowSign * my * ny;
    if (view.transposed) std::swap(ox, oy), std::swap(cx, cy), std::swap(rx, ry);
    Placement p;
    p.reach = 0.25 * std::min(seed.thickness, seed.gap) / seed.module();
    p.version = v.code;
    p.invert = view.invert;
    p.originX = ox, p.originY = oy;
    p.colX = cx, p.colY = cy;
    p.rowX = rx, p.rowY = ry;
    return p;
}

} // namespace

bool Placement::toModules(double px, double py, double& col, double& row) const {
    const double det = colX * rowY - colY * rowX;
    if (std::abs(det) < 1e-12) return false;
    const double ex = px - originX, ey = py - originY;
    col = (ex * rowY - ey * rowX) / det;
    row = (colX * ey - colY * ex) / det;
    return true;
}

std::vector<Placement> locate(const View& view, const Hit& hit) {
    Seed seed;
    int bars = 0, gaps = 0;
    auto isBar = [&](int i) { return (hit.firstDark == (i % 2 == 0)) != view.invert; };
    for (int i = 0; i < hit.count; ++i) {
        const int length = hit.edges[i + 1] - hit.edges[i];
        if (isBar(i))
            seed.thickness += length, ++bars;
        else
            seed.gap += length, ++gaps;
    }
    if (!bars || !gaps) return {};
    seed.thickness /= bars;
    seed.gap /= gaps;
    const double m = seed.module(), t = seed.thickness;
    // Ink spread or fading moves edges by a pixel or two, whatever the module size: lines of text
    // and the space between them are no centre pattern.
    if (std::abs(t - seed.gap) / 4 > std::max(1.25, 0.15 * m)) return {};
    BarShape shape;
    shape.thickness = t;
    shape.gap = seed.gap;
    shape.module = m;
    shape.maxLength = 1.1 * codeone::kVersions[7].width * m;
    shape.pitch = t + seed.gap;
    const int xs = hit.line; // every bar is measured where the seed line crosses it

    std::vector<BarTrace> traces;
    auto keep = [&](const BarTrace& b) {
        if (b.ok && b.length() >= 12 * m && b.x0 <= xs && b.x1 > xs) traces.push_back(b);
    };
    // Bars from the middle of the seed's runs outwards, until one is as long as a bar of a centre
    // pattern: most seeds are text or rules, whose bars are too short (or, on paper, too long),
    // and the runs at the ends of a seed may be data modules beside the pattern.
    std::vector<int> order;
    for (int i = 0; i < hit.count; ++i)
        if (isBar(i)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::abs(2 * a + 1 - hit.count) < std::abs(2 * b + 1 - hit.count);
    });
    auto traceRun = [&](int i) {
        return traceBar(view, xs, 0.5 * (hit.edges[i] + hit.edges[i + 1]), shape, Edges::Both);
    };
    size_t central = 0;
    for (; central < order.size(); ++central) {
        const BarTrace b = traceRun(order[central]);
        if (b.unbounded) return {}; // its neighbours will be no different
        if (b.ok && b.length() >= 16 * m * 0.85) {
            keep(b);
            shape.slope = b.b; // every bar of the stack runs the same way
            break;
        }
    }
    if (central == order.size()) return {};
    for (size_t j = 0; j < order.size(); ++j)
        if (j != central) keep(traceRun(order[j]));
    if (!isBar(0) && hit.before > 0.5 * t)
        keep(traceBar(view, xs, hit.edges[0] - 0.5 * t, shape, Edges::BottomOnly));
    if (!isBar(hit.count - 1) && hit.after > 0.5 * t)
        keep(traceBar(view, xs, hit.edges[hit.count] + 0.5 * t, shape, Edges::TopOnly));
    if (traces.size() < 2) return {};
    auto byY = [xs](const BarTrace& a, const BarTrace& b) { return a.y(xs) < b.y(xs); };
    std::sort(traces.begin(), traces.end(), byY);

    // Runs of bars two modules apart and of about the same length; the one with most bars is the
    // stack (its bars are at most two modules shorter than each other, of at least 16).
    auto follows = [&](const BarTrace& a, const BarTrace& b) {
        const double d = b.y(xs) - a.y(xs);
        const double shorter = std::min(a.length(), b.length()), longer = std::max(a.length(), b.length());
        return d > 1.4 * m && d < 2.6 * m && shorter >= 0.8 * longer;
    };
    size_t bestFirst = 0, bestCount = 0;
    double bestLength = 0;
    for (size_t i = 0; i < traces.size();) {
        size_t j = i;
        double length = traces[i].length();
        while (j + 1 < traces.size() && follows(traces[j], traces[j + 1])) length += traces[++j].length();
        if (j - i + 1 > bestCount || (j - i + 1 == bestCount && length > bestLength))
            bestFirst = i, bestCount = j - i + 1, bestLength = length;
        i = j + 1;
    }
    std::vector<BarTrace> stack(traces.begin() + long(bestFirst),
                                traces.begin() + long(bestFirst + bestCount));

    // Bars the scan line did not cross, two modules beyond each end of the stack.
    for (int side = -1; side <= 1; side += 2) {
        while (stack.size() < 12) {
            const BarTrace& edge = side < 0 ? stack.front() : stack.back();
            const double yp = edge.y(xs) + side * 2 * m;
            const BarTrace b = traceBar(view, xs, yp, shape, Edges::Both);
            if (!b.ok || b.x0 > xs || b.x1 <= xs || std::abs(b.y(xs) - yp) > 0.6 * m) break;
            if (!(side < 0 ? follows(b, edge) : follows(edge, b))) break;
            if (side < 0)
                stack.insert(stack.begin(), b);
            else
                stack.push_back(b);
        }
    }
    if (stack.size() < 3) return {};

    // Long and short bars: the short ones two modules shorter than the long ones. The long ones
    // must all be at one end, and mark the top of the symbol.
    double lmax = 0;
    for (const BarTrace& b : stack) lmax = std::max(lmax, b.length());
    Stack s;
    s.bars = stack;
    if (stack.front().length() < lmax - m) {
        std::reverse(s.bars.begin(), s.bars.end());
        s.rowSign = -1;
    }
    size_t full = 0;
    while (full < s.bars.size() && s.bars[full].length() >= lmax - m) ++full;
    const size_t frame = s.bars.size() - full;
    for (size_t i = full; i < s.bars.size(); ++i)
        if (s.bars[i].length() >= lmax - m) return {};
    if (frame == 0) return {};

    // The version the counts name, then those with a frame bar more or less (one missed at the
    // far end of the stack, or a data row taken for one).
    std::vector<Placement> out;
    const int tries[3] = {0, 1, -1};
    for (int d : tries) {
        const VersionInfo* v = versionOf(int(full), int(frame) + d);
        if (!v) continue;
        Stack trial = s;
        if (d < 0) trial.bars.pop_back();
        bool sane = false;
        const Placement p = place(view, trial, *v, seed, xs, sane);
        if (sane) out.push_back(p);
    }
    return out;
}

} // namespace ny::symbol_reader
