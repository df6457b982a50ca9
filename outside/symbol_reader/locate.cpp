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
#include <iterator>
#include <optional>
#include <utility>

#include "codeone_symbol/version_table.h"

namespace ny::symbol_reader {
namespace {

using codeone::VersionInfo;

// Tolerances, in modules of the seed line unless they say otherwise.
//
// Ink spread or fading moves edges by a pixel or two, whatever the module size; more than this
// between the bars and the light rows of a seed is lines of text and the space between them.
constexpr double kMostSpreadPixels = 1.25;
constexpr double kMostSpreadShare = 0.15; // of a module, for large modules
// The longest bar the tracer follows, as a share of the widest version's width.
constexpr double kLongestBarShare = 1.1;
// The shortest bar of any centre pattern (the frame bars of the smallest version), and the share
// of it that a traced bar must reach to be taken as the first bar of a stack.
constexpr double kShortestPatternBar = 16;
constexpr double kFirstBarShare = 0.85;
// Bars shorter than this are not kept at all: a bar's ends may fade into light data modules.
constexpr double kShortestKeptBar = 12;
// Neighbouring bars of a stack lie two modules apart, within these bounds, and the shorter of
// two is at least this share of the longer.
constexpr double kClosestPitch = 1.4;
constexpr double kFarthestPitch = 2.6;
constexpr double kNeighbourLengthShare = 0.8;
// A bar probed for beyond the ends of the stack must lie this close to where it is expected.
constexpr double kProbeMiss = 0.6;
// No centre pattern has more bars than this.
constexpr size_t kTallestStack = 12;
// Long bars are those within a module of the longest: the short ones are two modules shorter.
constexpr double kLongBarSlack = 1;
// The module height is taken equal to the width when the two agree within this share.
constexpr double kSquareModuleShare = 0.06;
// The symbol's width and module height, measured from the bars, against the seed's module.
constexpr double kWidthAgreement = 0.2;
constexpr double kHeightAgreement = 0.25;
// The sampler's reach, as a share of the smaller of a dark and a light module.
constexpr double kReachShare = 0.25;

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
    int full = 0;               // how many of the bars are long
};

struct Seed {
    double thickness = 0; // mean thickness of the bars crossed
    double gap = 0;       // mean thickness of the light rows between them
    double module() const { return 0.5 * (thickness + gap); }
};

// The direction of the symbol's rows in the view: the bars' slope, weighted by their lengths, and
// the cosine of its angle.
struct Direction {
    double slope = 0, c = 1;
};

Direction commonDirection(const std::vector<BarTrace>& bars) {
    double weight = 0, slope = 0;
    for (const BarTrace& b : bars) weight += b.length(), slope += b.length() * b.b;
    slope /= weight;
    return {slope, 1 / std::sqrt(1 + slope * slope)};
}

// Along the rows: the symbol's left and right edges, from every bar's ends, with ink spread
// taken off them; and across the rows, every bar's distance from the view's origin.
struct Extent {
    double left = 0, right = 0;
    std::vector<double> h;
};

Extent measureExtent(const std::vector<BarTrace>& bars, const VersionInfo& v, Direction d, double spread, double xm) {
    const double slope = d.slope, c = d.c;
    Extent e;
    e.h.resize(bars.size());
    std::vector<double> u0(bars.size()), u1(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const double a = bars[i].y(xm) - slope * xm; // the bar's line with the common slope
        e.h[i] = a * c;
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
    for (size_t i = 0; i < bars.size(); ++i) {
        const double inset = int(i) < v.fullBars ? 0 : moduleWidth;
        e.left += u0[i] + spread - inset;
        e.right += u1[i] - spread + inset;
    }
    e.left /= double(bars.size());
    e.right /= double(bars.size());
    return e;
}

// Across the rows: the module height fitted to the bars' distances (the width mx when the two
// agree), then the distance of the symbol's top edge.
void fitRows(const Stack& stack, const VersionInfo& v, const std::vector<double>& h, double mx, double& my,
             double& top) {
    double sr = 0, sh = 0, srr = 0, srh = 0;
    const double count = double(h.size());
    for (size_t i = 0; i < h.size(); ++i) {
        const double r = stackRow(v, int(i)) + 0.5;
        sr += r, sh += h[i], srr += r * r, srh += r * h[i];
    }
    const double fitted = std::abs((count * srh - sr * sh) / (count * srr - sr * sr));
    my = std::abs(fitted / mx - 1) < kSquareModuleShare ? mx : fitted;
    top = 0;
    for (size_t i = 0; i < h.size(); ++i) top += h[i] - stack.rowSign * (stackRow(v, int(i)) + 0.5) * my;
    top /= count;
}

// The symbol of version v that the stack belongs to; sane when its width in modules and its module
// height agree with the seed's module.
Placement place(const View& view, const Stack& stack, const VersionInfo& v, const Seed& seed, double xm,
                bool& sane) {
    const Direction d = commonDirection(stack.bars);
    const double c = d.c;
    const double dx = c, dy = d.slope * c;  // along the rows of the symbol (in the view)
    const double nx = -d.slope * c, ny = c; // across them
    // How far ink spread (or, below zero, fading) moved every edge outwards.
    const double spread = (seed.thickness - seed.gap) / 4 * c;
    const Extent e = measureExtent(stack.bars, v, d, spread, xm);
    const double left = e.left, right = e.right;
    const double mx = (right - left) / v.width;
    double my = 0, top = 0;
    fitRows(stack, v, e.h, mx, my, top);

    const double across = seed.module() * c;
    sane = std::abs((right - left) / across / v.width - 1) < kWidthAgreement &&
           std::abs(my / across - 1) < kHeightAgreement;

    const int colSign = view.transposed ? -stack.rowSign : stack.rowSign;
    const double start = colSign > 0 ? left : right;
    double ox = start * dx + top * nx, oy = start * dy + top * ny;
    double cx = colSign * mx * dx, cy = colSign * mx * dy;
    double rx = stack.rowSign * my * nx, ry = stack.rowSign * my * ny;
    if (view.transposed) std::swap(ox, oy), std::swap(cx, cy), std::swap(rx, ry);
    Placement p;
    p.reach = kReachShare * std::min(seed.thickness, seed.gap) / seed.module();
    p.version = v.code;
    p.invert = view.invert;
    p.originX = ox, p.originY = oy;
    p.colX = cx, p.colY = cy;
    p.rowX = rx, p.rowY = ry;
    return p;
}

bool isBarRun(const View& view, const Hit& hit, int i) {
    return (hit.firstDark == (i % 2 == 0)) != view.invert;
}

// The mean thickness of the bars the seed line crossed and of the light rows between them; none
// when the two differ by more than ink spread can explain.
std::optional<Seed> measureSeed(const View& view, const Hit& hit) {
    Seed seed;
    int bars = 0, gaps = 0;
    for (int i = 0; i < hit.count; ++i) {
        const int length = hit.edges[i + 1] - hit.edges[i];
        if (isBarRun(view, hit, i))
            seed.thickness += length, ++bars;
        else
            seed.gap += length, ++gaps;
    }
    if (!bars || !gaps) return std::nullopt;
    seed.thickness /= bars;
    seed.gap /= gaps;
    if (std::abs(seed.thickness - seed.gap) / 4 > std::max(kMostSpreadPixels, kMostSpreadShare * seed.module()))
        return std::nullopt;
    return seed;
}

BarShape shapeOf(const Seed& seed) {
    BarShape shape;
    shape.thickness = seed.thickness;
    shape.gap = seed.gap;
    shape.module = seed.module();
    shape.maxLength = kLongestBarShare * codeone::kVersions[std::size(codeone::kVersions) - 1].width * shape.module;
    shape.pitch = seed.thickness + seed.gap;
    return shape;
}

// Bars are compared where the seed line crosses them, column xs.
struct StackRule {
    int xs = 0;
    double m = 0;

    bool crossesSeed(const BarTrace& b) const { return b.x0 <= xs && b.x1 > xs; }

    // b is the next bar of a stack after a: two modules further and of about the same length.
    bool follows(const BarTrace& a, const BarTrace& b) const {
        const double d = b.y(xs) - a.y(xs);
        const double shorter = std::min(a.length(), b.length()), longer = std::max(a.length(), b.length());
        return d > kClosestPitch * m && d < kFarthestPitch * m && shorter >= kNeighbourLengthShare * longer;
    }
};

// The bars of the seed's runs, ordered down the view; none when the seed crossed no bar as long
// as a bar of a centre pattern, or one that ran on without end. The first such bar gives its
// slope to the shape, since every bar of the stack runs the same way.
//
// Bars are traced from the middle of the seed's runs outwards until one is long enough: most
// seeds are text or rules, whose bars are too short (or, on paper, too long), and the runs at the
// ends of a seed may be data modules beside the pattern. The runs on either side of the seed are
// traced too, by the one edge that is not grown into dark data modules.
std::vector<BarTrace> traceCrossedBars(const View& view, const Hit& hit, const Seed& seed, BarShape& shape) {
    const int xs = hit.line;
    const double m = seed.module(), t = seed.thickness;
    std::vector<BarTrace> traces;
    auto keep = [&](const BarTrace& b) {
        if (b.ok && b.length() >= kShortestKeptBar * m && b.x0 <= xs && b.x1 > xs) traces.push_back(b);
    };
    std::vector<int> order;
    for (int i = 0; i < hit.count; ++i)
        if (isBarRun(view, hit, i)) order.push_back(i);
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
        if (b.ok && b.length() >= kShortestPatternBar * m * kFirstBarShare) {
            keep(b);
            shape.slope = b.b;
            break;
        }
    }
    if (central == order.size()) return {};
    for (size_t j = 0; j < order.size(); ++j)
        if (j != central) keep(traceRun(order[j]));
    if (!isBarRun(view, hit, 0) && hit.before > 0.5 * t)
        keep(traceBar(view, xs, hit.edges[0] - 0.5 * t, shape, Edges::BottomOnly));
    if (!isBarRun(view, hit, hit.count - 1) && hit.after > 0.5 * t)
        keep(traceBar(view, xs, hit.edges[hit.count] + 0.5 * t, shape, Edges::TopOnly));
    auto byY = [xs](const BarTrace& a, const BarTrace& b) { return a.y(xs) < b.y(xs); };
    std::sort(traces.begin(), traces.end(), byY);
    return traces;
}

// Of the runs of bars (ordered down the view) that follow one another, the one with most bars,
// the longer on a tie.
std::vector<BarTrace> longestRun(const std::vector<BarTrace>& traces, const StackRule& rule) {
    size_t bestFirst = 0, bestCount = 0;
    double bestLength = 0;
    for (size_t i = 0; i < traces.size();) {
        size_t j = i;
        double length = traces[i].length();
        while (j + 1 < traces.size() && rule.follows(traces[j], traces[j + 1])) length += traces[++j].length();
        if (j - i + 1 > bestCount || (j - i + 1 == bestCount && length > bestLength))
            bestFirst = i, bestCount = j - i + 1, bestLength = length;
        i = j + 1;
    }
    return std::vector<BarTrace>(traces.begin() + long(bestFirst), traces.begin() + long(bestFirst + bestCount));
}

// Adds the bars the scan line did not cross, probed for two modules beyond each end of the stack.
void extendStack(const View& view, const BarShape& shape, const StackRule& rule, std::vector<BarTrace>& stack) {
    const double m = rule.m;
    for (int side = -1; side <= 1; side += 2) {
        while (stack.size() < kTallestStack) {
            const BarTrace& edge = side < 0 ? stack.front() : stack.back();
            const double yp = edge.y(rule.xs) + side * 2 * m;
            const BarTrace b = traceBar(view, rule.xs, yp, shape, Edges::Both);
            if (!b.ok || !rule.crossesSeed(b) || std::abs(b.y(rule.xs) - yp) > kProbeMiss * m) break;
            if (!(side < 0 ? rule.follows(b, edge) : rule.follows(edge, b))) break;
            if (side < 0)
                stack.insert(stack.begin(), b);
            else
                stack.push_back(b);
        }
    }
}

// The stack ordered from its long bars, which must all be at one end and mark the top of the
// symbol; none when long bars lie on both sides of short ones, or no bar is short.
std::optional<Stack> orient(std::vector<BarTrace> bars, double m) {
    double lmax = 0;
    for (const BarTrace& b : bars) lmax = std::max(lmax, b.length());
    const double longest = lmax - kLongBarSlack * m;
    Stack s;
    s.bars = std::move(bars);
    if (s.bars.front().length() < longest) {
        std::reverse(s.bars.begin(), s.bars.end());
        s.rowSign = -1;
    }
    size_t full = 0;
    while (full < s.bars.size() && s.bars[full].length() >= longest) ++full;
    for (size_t i = full; i < s.bars.size(); ++i)
        if (s.bars[i].length() >= longest) return std::nullopt;
    if (full == s.bars.size()) return std::nullopt;
    s.full = int(full);
    return s;
}

// The version the counts name, then those with a frame bar more or less (one missed at the far
// end of the stack, or a data row taken for one): those whose width agrees with the bars.
std::vector<Placement> placements(const View& view, const Stack& stack, const Seed& seed, int xs) {
    const int frame = int(stack.bars.size()) - stack.full;
    std::vector<Placement> out;
    const int tries[3] = {0, 1, -1};
    for (int d : tries) {
        const VersionInfo* v = versionOf(stack.full, frame + d);
        if (!v) continue;
        Stack trial = stack;
        if (d < 0) trial.bars.pop_back();
        bool sane = false;
        const Placement p = place(view, trial, *v, seed, xs, sane);
        if (sane) out.push_back(p);
    }
    return out;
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
    const std::optional<Seed> seed = measureSeed(view, hit);
    if (!seed) return {};
    const double m = seed->module();
    BarShape shape = shapeOf(*seed);
    const StackRule rule{hit.line, m};
    const std::vector<BarTrace> traces = traceCrossedBars(view, hit, *seed, shape);
    if (traces.size() < 2) return {};
    std::vector<BarTrace> bars = longestRun(traces, rule);
    extendStack(view, shape, rule, bars);
    if (bars.size() < 3) return {};
    const std::optional<Stack> stack = orient(std::move(bars), m);
    if (!stack) return {};
    return placements(view, *stack, *seed, hit.line);
}

} // namespace ny::symbol_reader
