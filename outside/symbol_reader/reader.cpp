// The driver of a read.
//
// The scans find every place where a line crosses something like a centre pattern; hits on
// neighbouring lines are grouped, largest group first, and each group's hits are tried as seeds
// from its middle outwards: with the bars dark, and (when asked) light. A located symbol is
// sampled module by module, its codewords corrected block by block and decoded; the first of the
// located candidates that decodes is the symbol. Seeds on a symbol already read (or already given
// up) are skipped, so every symbol is reported once, and a group is left after a few seeds have
// failed. A candidate whose centre pattern, reference columns and frame match their places but
// whose codewords cannot be corrected counts as rejected: a damaged symbol, not text that looked
// like one.
#include "outside/symbol_reader/reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "codeone_symbol/decoder.h"
#include "outside/symbol_reader/error_correction.h"
#include "outside/symbol_reader/sample.h"
#include "outside/symbol_reader/scan.h"
#include "platform/platform.h"

namespace ny::symbol_reader {
namespace {

// Structure modules that must match for a candidate to count as a symbol.
constexpr double StructureAgreement = 0.85;

// Hits a cluster needs to be tried. The bars of a centre pattern are at least 16 modules long,
// so a dozen or more scan lines cross them (the step is a third of the smallest module's bar
// length or less); a cluster of four or fewer is a line of text, where most seeds are tried in
// vain. (The smallest cluster that held a symbol in every test picture had nine.)
constexpr size_t MinClusterHits = 5;

class Search {
  public:
    Search(const Picture& picture, const ReadOptions& options)
        : picture_(picture), options_(options), minModule_(std::max(3.0, options.minModule)) {}

    ReadReport run() {
        ScanOptions scan;
        scan.minModule = minModule_;
        scan.maxModule = options_.maxModule > 0 ? options_.maxModule : 1e9;
        scan.step = scan.minModule >= 7 ? 8 : 4;
        const std::vector<Hit> hits = findHits(picture_, scan);
        const std::vector<Cluster> clusters = clusterHits(hits, scan.step);

        for (const Cluster& cluster : clusters) {
            if (cluster.hits.size() < MinClusterHits) break; // sorted by size
            trySeeds(hits, cluster, scan.step);
            if (expired()) {
                report_.timedOut = true;
                break;
            }
            if (options_.maxSymbols && report_.symbols.size() >= options_.maxSymbols) {
                report_.full = true;
                break;
            }
        }
        std::sort(report_.symbols.begin(), report_.symbols.end(), [](const Symbol& a, const Symbol& b) {
            const long ay = std::lround(a.centreY), by = std::lround(b.centreY);
            return ay != by ? ay < by : a.centreX < b.centreX;
        });
        return std::move(report_);
    }

  private:
    bool expired() const {
        return options_.timeLimit && platform::tickCount() - options_.start >= options_.timeLimit;
    }

    const VersionLayout& layout(int version) {
        auto& slot = layouts_[size_t(version - codeone::kMinVersion)];
        if (!slot) slot = std::make_unique<VersionLayout>(makeLayout(version));
        return *slot;
    }

    // On a symbol read or given up, quiet zone included.
    bool covered(double x, double y) const {
        auto inside = [&](const Placement& p) {
            double col, row;
            const codeone::VersionInfo& v = codeone::versionInfo(p.version);
            return p.toModules(x, y, col, row) && col >= -2 && row >= -2 && col <= v.width + 2 &&
                   row <= v.height + 2;
        };
        for (const Symbol& s : report_.symbols)
            if (inside(s.placement)) return true;
        for (const Placement& p : givenUp_)
            if (inside(p)) return true;
        return false;
    }

    // Seeds of a cluster in turn, skipping those on a symbol already read and those next to a
    // seed already tried, until a few have failed; a cluster may hold the stacks of two symbols
    // side by side.
    void trySeeds(const std::vector<Hit>& hits, const Cluster& cluster, int step) {
        std::vector<const Hit*> tried;
        int failures = 0;
        const int allowed = 4 + int(cluster.hits.size()) / 10;
        for (int index : cluster.seeds) {
            const Hit& seed = hits[size_t(index)];
            double sx = seed.line + 0.5, sy = seed.middle();
            if (seed.transposed) std::swap(sx, sy);
            if (covered(sx, sy)) continue;
            bool near = false;
            for (const Hit* t : tried)
                near = near || (std::abs(t->line - seed.line) < 2 * step &&
                                std::abs(t->middle() - seed.middle()) < 2 * seed.module());
            if (near) continue;
            tried.push_back(&seed);
            if (expired()) return;
            if (!trySeed(seed) && ++failures >= allowed) return;
            if (options_.maxSymbols && report_.symbols.size() >= options_.maxSymbols) return;
        }
    }

    // The symbols the seed's centre pattern may belong to, in both polarities when asked.
    bool trySeed(const Hit& seed) {
        const Placement* damaged = nullptr;
        std::vector<Placement> candidates;
        for (int polarity = 0; polarity < (options_.bothPolarities ? 2 : 1); ++polarity) {
            const View view{&picture_, seed.transposed, polarity == 1, &columns_};
            for (const Placement& p : locate(view, seed)) candidates.push_back(p);
        }
        for (const Placement& p : candidates) {
            const double module = std::hypot(p.colX, p.colY);
            if (module < minModule_ - 0.5 || (options_.maxModule > 0 && module > options_.maxModule + 0.5))
                continue;
            bool structured = false;
            if (decodeAt(p, structured)) return true;
            if (structured && !damaged) damaged = &p;
        }
        if (damaged) {
            ++report_.rejected;
            givenUp_.push_back(*damaged);
        }
        return false;
    }

    bool decodeAt(const Placement& p, bool& structured) {
        const VersionLayout& l = layout(p.version);
        structured = structureMatch(picture_, p, l) >= StructureAgreement;
        std::vector<uint8_t> codewords = readCodewords(picture_, p, l);
        const int corrected = correctCodewords(codewords.data(), p.version);
        if (corrected < 0) return false;
        const codeone::Decoded d = codeone::decodeCodewords(codewords.data(), size_t(l.info->dataCodewords));
        if (!d.ok) return false;
        Symbol s;
        s.placement = p;
        s.corrected = corrected;
        s.centreX = p.x(0.5 * l.info->width, 0.5 * l.info->height);
        s.centreY = p.y(0.5 * l.info->width, 0.5 * l.info->height);
        double degrees = std::atan2(p.colY, p.colX) * 180 / 3.14159265358979323846;
        if (degrees < 0) degrees += 360;
        s.rotation = degrees;
        s.moduleSize = std::hypot(p.colX, p.colY);
        s.data = d.bytes;
        s.append = d.structuredAppend;
        s.header234 = d.header234;
        s.position = d.position;
        s.count = d.count;
        report_.symbols.push_back(std::move(s));
        return true;
    }

    const Picture& picture_;
    const ReadOptions& options_;
    const double minModule_;
    ReadReport report_;
    std::vector<Placement> givenUp_;
    ColumnRows columns_{picture_}; // made as the tracer reads them
    std::array<std::unique_ptr<VersionLayout>, 8> layouts_;
};

} // namespace

ReadReport readSymbols(const Picture& picture, const ReadOptions& options) {
    return Search(picture, options).run();
}

} // namespace ny::symbol_reader
