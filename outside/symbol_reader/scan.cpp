// Scan lines across the picture, looking for the centre pattern of a symbol.
//
// Whatever the version, a line across the bars of a centre pattern meets a stack of at least four
// alternating runs, each about one module long: full bars, the frame and the inner bars, with
// single light rows between them. A dark or light border may lengthen the first and the last of
// them (they touch data modules), and blur or ink spread makes the dark runs longer than the light
// ones, so the runs of each colour are compared among themselves, and the two colours only
// loosely. Text, rules and specks rarely give four such runs in a row; where they do, the next
// stage rejects them.
//
// Every step-th column and every step-th row is scanned (4 pixels: the smallest symbol, version A
// with 3-pixel modules, is 54 pixels wide, so a dozen lines cross it either way). The columns are
// followed down the picture 64 at a time: the exclusive or of a row's word with the word above
// shows, at the scanned bit positions, where a column changes colour. Rows are walked a word at a
// time as well, words of one colour skipped whole. An empty A4 page at 300 dpi takes about 2 ms.
#include "outside/symbol_reader/scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <tuple>

namespace ny::symbol_reader {
namespace {

// Eight bytes with the first in the lowest bits, whatever the byte order of the machine.
uint64_t loadLow(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Eight bytes with the first in the highest bits: pixel i of the word is bit 63 - i.
uint64_t loadHigh(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

// Running statistics of the runs of one colour in a candidate stack.
struct RunClass {
    int count = 0, low = 0, high = 0;
    long sum = 0;
    void add(int r) {
        low = count ? std::min(low, r) : r;
        high = count ? std::max(high, r) : r;
        sum += r;
        ++count;
    }
    double mean() const { return double(sum) / count; }
};

bool acceptable(const RunClass c[2], const ScanOptions& o) {
    const double m = c[1].count ? 0.5 * (c[0].mean() + c[1].mean()) : c[0].mean();
    if (m < 0.7 * o.minModule || m > 1.3 * o.maxModule) return false;
    const double tolerance = std::max(2.0, 0.4 * m);
    for (int i = 0; i < 2; ++i)
        if (c[i].count && c[i].high - c[i].low > tolerance) return false;
    if (c[1].count) {
        const double ratio = c[0].mean() / c[1].mean();
        if (ratio < 1.0 / 3 || ratio > 3) return false;
    }
    return true;
}

void scanColumns(const Picture& p, const ScanOptions& o, std::vector<Hit>& out) {
    const int step = o.step, columns = (p.width - step / 2 + step - 1) / step;
    if (columns <= 0) return;
    // Bit positions of the scanned columns in a word loaded with loadLow.
    uint64_t mask = 0;
    for (int x = step / 2; x < 64; x += step) mask |= uint64_t(1) << ((x / 8) * 8 + 7 - x % 8);
    std::vector<std::vector<int>> changes(static_cast<size_t>(columns));
    const std::size_t words = p.stride / 8;
    std::vector<uint64_t> above(words, 0);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.row(y);
        for (std::size_t w = 0; w < words; ++w) {
            const uint64_t now = loadLow(row + 8 * w);
            uint64_t diff = (now ^ above[w]) & mask;
            above[w] = now;
            while (diff) {
                const int b = std::countr_zero(diff);
                diff &= diff - 1;
                const int x = int(w * 64) + (b / 8) * 8 + 7 - b % 8;
                if (x < p.width) changes[size_t(x / step)].push_back(y);
            }
        }
    }
    Hit pattern;
    pattern.transposed = false;
    for (int c = 0; c < columns; ++c) {
        pattern.line = c * step + step / 2;
        findStacks(changes[size_t(c)], p.height, o, pattern, out);
    }
}

void scanRows(const Picture& p, const ScanOptions& o, std::vector<Hit>& out) {
    std::vector<int> changes;
    const std::size_t words = p.stride / 8;
    Hit pattern;
    pattern.transposed = true;
    for (int y = o.step / 2; y < p.height; y += o.step) {
        changes.clear();
        const uint8_t* row = p.row(y);
        uint64_t colour = 0; // all ones while inside a dark run
        for (std::size_t w = 0; w < words; ++w) {
            const uint64_t v = loadHigh(row + 8 * w);
            if (v == colour) continue;
            int from = 0;
            while (from < 64) {
                const uint64_t differs = (v ^ colour) << from;
                if (!differs) break;
                from += std::countl_zero(differs);
                changes.push_back(int(w * 64) + from);
                colour = ~colour;
            }
        }
        // Padding is light, so a dark run reaching the right edge ends there.
        pattern.line = y;
        findStacks(changes, p.width, o, pattern, out);
    }
}

struct Roots {
    std::vector<int> parent;
    explicit Roots(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int i) {
        while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    }
    void join(int a, int b) { parent[size_t(find(a))] = find(b); }
};

} // namespace

void findStacks(const std::vector<int>& changes, int length, const ScanOptions& options, Hit pattern,
                std::vector<Hit>& out) {
    const int runs = int(changes.size()) + 1;
    auto boundary = [&](int r) { return r == 0 ? 0 : r == runs ? length : changes[size_t(r - 1)]; };
    auto run = [&](int r) { return boundary(r + 1) - boundary(r); };
    for (int i = 0; i + MinEqualRuns <= runs;) {
        // A stack from run i must pass the test at its fourth run: in integers, and a little
        // looser than the test itself (so that it rejects only what the test would), most
        // starting runs end here.
        {
            const int r0 = run(i), r1 = run(i + 1), r2 = run(i + 2), r3 = run(i + 3);
            const int sum = r0 + r1 + r2 + r3, spread = 10 * std::max(std::abs(r0 - r2), std::abs(r1 - r3));
            if (spread > std::max(20, sum) + 1 || sum < 2.8 * options.minModule - 0.01 ||
                3 * (r0 + r2) < r1 + r3 || 3 * (r1 + r3) < r0 + r2) {
                ++i;
                continue;
            }
        }
        RunClass c[2];
        c[0].add(run(i));
        int j = i;
        while (j + 1 < runs) {
            RunClass trial[2] = {c[0], c[1]};
            trial[(j + 1 - i) % 2].add(run(j + 1));
            if (!acceptable(trial, options)) break;
            c[0] = trial[0], c[1] = trial[1];
            ++j;
        }
        const int count = j - i + 1;
        if (count < MinEqualRuns || !acceptable(c, options)) {
            ++i;
            continue;
        }
        if (count <= MaxEqualRuns) {
            Hit h = pattern;
            h.count = count;
            h.firstDark = i % 2 == 1;
            for (int r = 0; r <= count; ++r) h.edges[r] = boundary(i + r);
            h.before = i > 0 ? run(i - 1) : 0;
            h.after = j + 1 < runs ? run(j + 1) : 0;
            out.push_back(h);
        }
        i = j; // the last run may start the next stack
    }
}

std::vector<Hit> findHits(const Picture& picture, const ScanOptions& options) {
    std::vector<Hit> hits;
    scanColumns(picture, options, hits);
    scanRows(picture, options, hits);
    return hits;
}

std::vector<Cluster> clusterHits(const std::vector<Hit>& hits, int step) {
    std::vector<int> order(hits.size());
    std::iota(order.begin(), order.end(), 0);
    auto key = [&](int i) {
        return std::make_tuple(hits[size_t(i)].transposed, hits[size_t(i)].line, hits[size_t(i)].edges[0]);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });

    Roots roots(hits.size());
    const int reach = 3 * step;
    std::size_t windowStart = 0;
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        const Hit& a = hits[size_t(order[oi])];
        while (hits[size_t(order[windowStart])].transposed != a.transposed ||
               hits[size_t(order[windowStart])].line < a.line - reach)
            ++windowStart;
        for (std::size_t oj = windowStart; oj < oi; ++oj) {
            const Hit& b = hits[size_t(order[oj])];
            if (b.line == a.line) continue;
            const double ma = a.module(), mb = b.module();
            if (ma > 1.45 * mb || mb > 1.45 * ma) continue;
            const int lo = std::max(a.edges[0], b.edges[0]),
                      hi = std::min(a.edges[a.count], b.edges[b.count]);
            if (hi - lo < 1.5 * std::min(ma, mb)) continue;
            roots.join(order[oi], order[oj]);
        }
    }
    std::vector<Cluster> clusters;
    std::vector<int> index(hits.size(), -1);
    for (int i : order) {
        const int r = roots.find(i);
        if (index[size_t(r)] < 0) {
            index[size_t(r)] = int(clusters.size());
            clusters.emplace_back();
        }
        clusters[size_t(index[size_t(r)])].hits.push_back(i);
    }
    for (Cluster& c : clusters) {
        // Seeds from the middle of the cluster outwards: lines near a symbol's ends cross the
        // full bars but not the frame. Stacks of more runs than any centre pattern has are most
        // likely data modules beside it, so they come last.
        int low = hits[size_t(c.hits.front())].line, high = low;
        for (int i : c.hits)
            low = std::min(low, hits[size_t(i)].line), high = std::max(high, hits[size_t(i)].line);
        const int middle = (low + high) / 2;
        c.seeds = c.hits;
        auto rank = [&](int i) {
            const Hit& h = hits[size_t(i)];
            return std::make_pair(h.count > 14, std::abs(h.line - middle));
        };
        std::stable_sort(c.seeds.begin(), c.seeds.end(), [&](int a, int b) { return rank(a) < rank(b); });
    }
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const Cluster& a, const Cluster& b) { return a.hits.size() > b.hits.size(); });
    return clusters;
}

} // namespace ny::symbol_reader
