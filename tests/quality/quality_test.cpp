// Quality bounds of the cleaning stages on truth pages: the harness's scores for a handful of pages
// per stage must stay within the figures measured when the bounds were set (plus a small margin),
// so a change that damages more text, leaves more rules or specks, or measures skew worse fails
// here. Also checks the harness itself: the truth layers account for every ink pixel, and the
// independent skew check is right on pages of known angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "bench/quality/harness.h"
#include "bench/quality/skew_check.h"
#include "bench/quality/truth_page.h"

namespace q = ny::quality;

namespace {

// Pages of the bounds: smaller than A4, so the suite stays fast; the layouts are the same.
q::HarnessOptions small(std::vector<std::string> stages, std::vector<q::Kind> kinds,
                        std::vector<double> angles) {
    q::HarnessOptions o;
    o.stages = std::move(stages);
    o.kinds = std::move(kinds);
    o.resolutions = {q::resolutions[0], q::resolutions[2]}; // 150 and 300 dpi
    o.angles = std::move(angles);
    o.widthInches = 6.0, o.heightInches = 7.5;
    o.jobs = 4;
    o.nyvorn = NYVORN_EXE;
    o.work = std::filesystem::temp_directory_path().string();
    return o;
}

q::Summary summary(const std::vector<q::PageResult>& results, const std::string& stage,
                   const std::string& tool, const std::string& kind) {
    q::Summary s;
    for (const q::PageResult& r : results)
        if (r.stage == stage && r.tool == tool && r.kind == kind) s.add(r);
    return s;
}

double percent(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

} // namespace

TEST(TruthPage, LayersAccountForEveryInkPixelAndSizesFollowTheResolution) {
    for (const q::Resolution& r : {q::resolutions[0], q::resolutions[5]})
        for (int k = 0; k < q::kindCount; ++k) {
            q::TruthOptions o;
            o.kind = q::Kind(k), o.xDpi = r.x, o.yDpi = r.y, o.degrees = 2.5;
            const q::TruthPage t = q::makeTruthPage(o);
            SCOPED_TRACE(std::string(q::kindName(o.kind)) + " at " + r.name);
            EXPECT_EQ(t.page.width, int(std::lround(8.27 * r.x)));
            EXPECT_EQ(t.page.height, int(std::lround(11.69 * r.y)));
            for (std::size_t i = 0; i < t.page.bits.size(); ++i) {
                // Ink in none of the layers is a mark shorter than an inch, which is in a rule's band.
                const uint8_t layers = t.page.textMask[i] | t.page.rules[i] | t.specks[i];
                ASSERT_EQ(layers & ~t.page.bits[i], 0) << "byte " << i;
                ASSERT_EQ(t.page.bits[i] & ~layers & ~t.nearRules[i], 0) << "byte " << i;
                ASSERT_EQ(t.page.textMask[i] & t.page.rules[i], 0) << "byte " << i;
                ASSERT_EQ((t.page.textMask[i] | t.page.rules[i]) & t.specks[i], 0) << "byte " << i;
            }
            EXPECT_GT(t.speckParts.count, 200u);
        }
}

TEST(TruthPage, KindsHoldTheirContentClasses) {
    const struct {
        q::Kind kind;
        std::vector<int> classes;
    } cases[] = {
        {q::Kind::Book, {q::Body, q::Bold, q::DropCap, q::Dot}},
        {q::Kind::Table, {q::Body, q::Bold, q::Digit}},
        {q::Kind::Form, {q::Body, q::Underlined}},
        {q::Kind::Music, {q::Music, q::Bold}},
        {q::Kind::Magazine, {q::Body, q::Bold, q::Photo, q::Reversed, q::Underlined}},
    };
    for (const auto& c : cases) {
        q::TruthOptions o;
        o.kind = c.kind;
        const q::TruthPage t = q::makeTruthPage(o);
        std::vector<int> count(q::classCount, 0);
        for (uint8_t k : t.textClass) ++count[k];
        for (int k : c.classes)
            EXPECT_GT(count[k], 0) << q::kindName(c.kind) << " has no " << q::className(k);
        EXPECT_GT(t.page.rules.size(), 0u);
    }
}

// The ruler: on truth pages of known angle the check must be right to about 0.01 degree at 300 dpi
// and more (fax and 150 dpi pages have less to go by). Magazine pages are left out: their two
// out-of-phase columns pull it (see skew_check.cpp).
TEST(SkewCheck, MeasuresKnownAngles) {
    const struct {
        q::Kind kind;
        int resolution;
        double degrees, tolerance;
    } cases[] = {
        {q::Kind::Book, 2, 0, 0.001},      {q::Kind::Book, 2, 1.37, 0.01},   {q::Kind::Book, 2, -7.3, 0.01},
        {q::Kind::Columns, 4, 0.8, 0.01},  {q::Kind::Table, 2, -3.0, 0.01},  {q::Kind::Music, 3, 9.5, 0.01},
        {q::Kind::Sparse, 2, -0.5, 0.015}, {q::Kind::Form, 0, 2.0, 0.02},    {q::Kind::Book, 5, 3.0, 0.02},
        {q::Kind::Table, 5, -1.37, 0.04},  {q::Kind::Columns, 1, 5.0, 0.02}, {q::Kind::Book, 5, 0, 0.001},
    };
    for (const auto& c : cases) {
        q::TruthOptions o;
        o.kind = c.kind, o.degrees = c.degrees;
        o.xDpi = q::resolutions[c.resolution].x, o.yDpi = q::resolutions[c.resolution].y;
        const q::TruthPage t = q::makeTruthPage(o);
        const double m =
            q::checkSkew(t.page.bits.data(), t.page.width, t.page.height, t.page.stride, o.xDpi, o.yDpi);
        EXPECT_NEAR(m, c.degrees, c.tolerance)
            << q::kindName(c.kind) << " at " << q::resolutions[c.resolution].name;
    }
}

// Bounds on ours: the figures measured on these pages when the bounds were set, plus a margin
// (half a per cent of text, a few components, a per cent of rules or specks). Tighten them when a
// stage gets better; a stage that gets worse fails here. "unbounded" where a figure is not the
// stage's job: rules left after speck removal, specks left after line removal.
constexpr double unbounded = std::numeric_limits<double>::quiet_NaN();

struct Bound {
    const char* stage;
    const char* kind;
    double textLost, destroyed, rulesLeft, specksLeft; // per cent, components, per cent, per cent
};

TEST(QualityBounds, PixelDamageOnLevelPages) {
    const Bound bounds[] = {
        // stage, content, text lost %, components destroyed, rules left %, specks left %
        {"despeckle", "book", 0.05, 1, unbounded, 0.5},     // 0.000 %, 0, -, 0.00 %
        {"despeckle", "table", 0.05, 1, unbounded, 0.5},    // 0.000 %, 0, -, 0.00 %
        {"despeckle", "music", 0.05, 1, unbounded, 0.5},    // 0.000 %, 0, -, 0.00 %
        {"despeckle", "magazine", 0.05, 1, unbounded, 0.5}, // 0.000 %, 0, -, 0.00 %
        {"lines", "book", 0.05, 1, 0.5, unbounded},         // 0.000 %, 0, 0.00 %, -
        {"lines", "table", 0.05, 1, 0.5, unbounded},        // 0.000 %, 0, 0.00 %, -
        {"lines", "music", 0.9, 1, 0.5, unbounded},         // 0.674 %, 0, 0.19 %, -
        {"lines", "magazine", 0.5, 1, 0.5, unbounded},      // 0.272 %, 0, 0.00 %, -
        {"clean", "book", 0.05, 1, 0.5, 0.5},               // 0.000 %, 0, 0.00 %, 0.00 %
        {"clean", "table", 0.05, 1, 0.5, 0.5},              // 0.000 %, 0, 0.00 %, 0.00 %
        {"clean", "music", 0.9, 1, 0.5, 0.5},               // 0.674 %, 0, 0.19 %, 0.00 %
        {"clean", "magazine", 0.5, 1, 0.5, 0.5},            // 0.272 %, 0, 0.00 %, 0.00 %
    };
    const auto results =
        q::runHarness(small({"despeckle", "lines", "clean"},
                            {q::Kind::Book, q::Kind::Table, q::Kind::Music, q::Kind::Magazine}, {0}));
    auto within = [](double value, double bound) { return std::isnan(bound) || value <= bound; };
    for (const Bound& b : bounds) {
        const q::Summary s = summary(results, b.stage, "nyvorn", b.kind);
        SCOPED_TRACE(std::string(b.stage) + " on " + b.kind);
        ASSERT_GT(s.scored, 0);
        EXPECT_EQ(s.failed, 0);
        const q::PixelScore& p = s.pixels;
        const double lost = percent(p.textLost, p.textPixels), rules = percent(p.ruleLeft, p.rulePixels);
        const double specks = percent(p.specksLeft, p.specks);
        std::printf("%s %s: text lost %.3f %%, destroyed %llu, rules left %.2f %%, specks left %.2f %%\n",
                    b.stage, b.kind, lost, (unsigned long long)p.destroyed(), rules, specks);
        EXPECT_PRED2(within, lost, b.textLost) << "text lost %";
        EXPECT_PRED2(within, double(p.destroyed()), b.destroyed) << "components destroyed";
        EXPECT_PRED2(within, rules, b.rulesLeft) << "rules left %";
        EXPECT_PRED2(within, specks, b.specksLeft) << "specks left %";
    }
}

// The default skew measure (projection) and the residual skew after ours straightens, on turned
// pages smaller than A4 (narrow pages are measured less exactly than whole ones); a level page must
// stay level under the measure. The residual of a whole clean is not bounded on forms, music and
// magazines: once their rules, staves and specks are gone, the independent check reads the rest
// unreliably (nyvorn measures those outputs within 0.01 degrees of level). The text-line method's known
// errors (up to 2 degrees on small tables and forms) are bounded too, so that it keeps its documented
// behaviour.
TEST(QualityBounds, SkewErrorAndResidual) {
    const struct {
        const char* measure;
        const char* kind;
        double error, level, deskew, clean; // worst |error|, |measured| when level, worst |residual|
    } bounds[] = {
        {"nyvorn projection", "book", 0.06, 0.01, 0.02, 0.02},    // 0.051, 0.002, 0.000, 0.000
        {"nyvorn projection", "columns", 0.03, 0.01, 0.02, 0.02}, // 0.014, 0.001, 0.000, 0.000
        {"nyvorn projection", "table", 0.06, 0.01, 0.02, 0.02},   // 0.045, 0.003, 0.000, 0.000
        {"nyvorn projection", "form", 0.03, 0.01, 0.02, NAN},     // 0.020, 0.004, 0.000, -
        {"nyvorn projection", "music", 0.03, 0.01, 0.02, NAN},    // 0.021, 0.002, 0.000, -
        {"nyvorn projection", "magazine", 0.04, 0.01, 0.02, NAN}, // 0.026, 0.002, 0.000, -
        {"nyvorn lines", "book", 0.15, 0.01, NAN, NAN},           // 0.102, 0.000
        {"nyvorn lines", "columns", 0.13, 0.01, NAN, NAN},        // 0.078, 0.000
        {"nyvorn lines", "table", 2.06, 0.01, NAN, NAN},          // 1.944, 0.000
        {"nyvorn lines", "form", 2.45, 0.01, NAN, NAN},           // 2.374, 0.000
    };
    const auto results = q::runHarness(small(
        {"skew", "deskew", "clean"},
        {q::Kind::Book, q::Kind::Columns, q::Kind::Table, q::Kind::Form, q::Kind::Music, q::Kind::Magazine},
        {-4.6, -1.2, 0, 0.8, 3.3}));
    for (const auto& b : bounds) {
        SCOPED_TRACE(std::string(b.measure) + " on " + b.kind);
        const q::Summary measure = summary(results, "skew", b.measure, b.kind);
        std::printf("%s %s: error %.4f level %.4f\n", b.measure, b.kind, measure.worstError,
                    measure.worstLevel);
        EXPECT_EQ(measure.missed, 0);
        EXPECT_LE(measure.worstError, b.error);
        EXPECT_LE(measure.worstLevel, b.level);
        if (std::isnan(b.deskew)) continue;
        const q::Summary deskew = summary(results, "deskew", "nyvorn", b.kind);
        const q::Summary clean = summary(results, "clean", "nyvorn", b.kind);
        std::printf("  deskew residual %.4f clean residual %.4f\n", deskew.worstResidual,
                    clean.worstResidual);
        EXPECT_LE(deskew.worstResidual, b.deskew);
        if (!std::isnan(b.clean)) {
            EXPECT_LE(clean.worstResidual, b.clean);
        }
        EXPECT_EQ(clean.failed, 0);
    }
}

// Line removal with nyvorn's defaults on every kind of page at 150, 300 and 600 dpi, level and
// turned by up to a degree (what deskewing may leave): the sizes that decide what a rule is are
// physical, so the damage must not grow with the resolution. Bounds per
// content class (components destroyed, of all pages of that resolution) and rules left per kind,
// each the figure measured when the bounds were set plus a small margin.
TEST(QualityBounds, LineRemovalAtEachResolution) {
    struct ClassBound {
        int resolution; // index into q::resolutions
        int cls;
        int destroyed;
    };
    struct RuleBound {
        int resolution;
        const char* kind;
        double rulesLeft; // per cent
    };
    // Classes without a row must lose no component at any of the three resolutions. At 600 dpi the
    // outermost rows of a dark halftone photo, on paper on one side, go as rules.
    const ClassBound classBounds[] = {{4, q::Photo, 4}};
    // Kinds without a row must keep less than 0.05 % of their rule pixels. What is left is where a rule turned by a
    // degree steps beside the strokes that touch it, and at 600 dpi the pieces of a table's rules
    // under the feet of the digits standing on them.
    const RuleBound ruleBounds[] = {
        {0, "columns", 1.0}, {0, "table", 1.5}, {0, "form", 0.7},  {0, "music", 2.0}, {0, "magazine", 1.9},
        {2, "form", 0.1},    {2, "music", 0.8}, {4, "table", 1.7}, {4, "form", 0.1},  {4, "music", 0.5},
    };
    q::HarnessOptions o = small({"lines"}, {}, {-1, 0, 0.6});
    o.resolutions = {q::resolutions[0], q::resolutions[2], q::resolutions[4]};
    for (int k = 0; k < q::kindCount; ++k) o.kinds.push_back(q::Kind(k));
    const auto results = q::runHarness(o);
    auto figures = [&](int resolution, const char* kind) {
        q::Summary s;
        for (const q::PageResult& r : results)
            if (r.stage == "lines" && r.tool == "nyvorn" && r.resolution == q::resolutions[resolution].name &&
                (!kind || r.kind == kind))
                s.add(r);
        return s;
    };
    for (int res : {0, 2, 4}) {
        const q::Summary all = figures(res, nullptr);
        ASSERT_GT(all.scored, 0);
        EXPECT_EQ(all.failed, 0);
        for (int c = 0; c < q::classCount; ++c) {
            int bound = 0;
            for (const ClassBound& b : classBounds)
                if (b.resolution == res && b.cls == c) bound = b.destroyed;
            std::printf("%s %s destroyed %llu\n", q::resolutions[res].name, q::className(c),
                        (unsigned long long)all.pixels.perClass[c].destroyed);
            EXPECT_LE(all.pixels.perClass[c].destroyed, uint64_t(bound))
                << q::className(c) << " destroyed at " << q::resolutions[res].name;
        }
        for (int k = 0; k < q::kindCount; ++k) {
            const char* kind = q::kindName(q::Kind(k));
            double bound = 0.05;
            for (const RuleBound& b : ruleBounds)
                if (b.resolution == res && std::string(b.kind) == kind) bound = b.rulesLeft;
            const q::PixelScore& p = figures(res, kind).pixels;
            std::printf("%s %s rules left %.2f %%\n", q::resolutions[res].name, kind,
                        percent(p.ruleLeft, p.rulePixels));
            EXPECT_LE(percent(p.ruleLeft, p.rulePixels), bound)
                << kind << " rules left at " << q::resolutions[res].name;
        }
    }
}
