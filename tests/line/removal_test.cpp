// Line removal end to end: the documented behaviours as a table of drawn pages, the faults that
// the passes mend, and a synthetic form with masks of rule and text pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "line/driver.h"
#include "nyvorn/line.h"
#include "tests/support/images.h"

namespace {

using ny::test::BitImage;

struct Box {
    int x0, y0, x1, y1; // inclusive
};

void fill(BitImage& image, Box b, bool ink = true) {
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) image.setInk(x, y, ink);
}

// Pixels of `box` in `image` that are ink.
int inkIn(const BitImage& image, Box b) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) n += image.ink(x, y);
    return n;
}

LineParams defaults() {
    LineParams p;
    NyLineInit32(&p, sizeof p);
    return p;
}

BitImage cleaned(BitImage image, const LineParams& p, ny::line::PassReport* report = nullptr) {
    EXPECT_EQ(ny::line::removeLines(image.descriptor(), &p, report), 0u);
    return image;
}

// What must hold of the cleaned page, beside "pixels outside every named box are unchanged".
struct Expect {
    Box box;
    int ink; // pixels of the box that stay ink; -1: the box as drawn
};

struct Case {
    const char* what;
    int width, height;
    std::vector<Box> ink;
    std::function<void(LineParams&)> tune;
    std::vector<Expect> expect;
};

// Checks the expectations and that every pixel outside the boxes is as drawn.
void run(const Case& c) {
    BitImage page(c.width, c.height);
    for (const Box& b : c.ink) fill(page, b);
    LineParams p = defaults();
    if (c.tune) c.tune(p);
    const BitImage out = cleaned(page, p);
    std::vector<std::vector<bool>> named(c.height, std::vector<bool>(c.width));
    for (const Expect& e : c.expect) {
        const int want = e.ink < 0 ? inkIn(page, e.box) : e.ink;
        EXPECT_EQ(inkIn(out, e.box), want)
            << c.what << ": box " << e.box.x0 << "," << e.box.y0 << " - " << e.box.x1 << "," << e.box.y1;
        for (int y = e.box.y0; y <= e.box.y1; ++y)
            for (int x = e.box.x0; x <= e.box.x1; ++x) named[y][x] = true;
    }
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (!named[y][x]) {
                ASSERT_EQ(out.ink(x, y), page.ink(x, y)) << c.what << ": pixel " << x << ", " << y;
            }
}

TEST(LineRemoval, DocumentedBehaviours) {
    const auto keep0 = [](LineParams& p) { p.KeepStrokes = 0; };
    const Case cases[] = {
        {"a 500 x 2 rule goes with the ink right above and below it",
         1000,
         200,
         {{200, 100, 699, 101}, {300, 99, 302, 99}, {400, 102, 401, 102}, {300, 97, 301, 97}},
         nullptr,
         {{{200, 99, 699, 102}, 0}, {{300, 97, 301, 97}, -1}}},
        {"a rule across the full width stays", 400, 50, {{0, 20, 399, 21}}, nullptr, {}},
        {"a short piece crossing a short vertical piece goes, and so does the vertical piece",
         400,
         200,
         {{100, 80, 159, 81}, {130, 50, 132, 119}},
         nullptr,
         {{{100, 49, 159, 120}, 0}}},
        {"the same pieces apart stay", 400, 200, {{100, 80, 159, 81}, {300, 50, 302, 119}}, nullptr, {}},
        {"rules at the top and the bottom rows go; their outer edge rows are ignored",
         600,
         100,
         {{50, 0, 549, 1}, {50, 98, 549, 99}},
         nullptr,
         {{{50, 0, 549, 2}, 0}, {{50, 97, 549, 99}, 0}}},
        {"LongLineDirections 1 leaves vertical lines",
         600,
         600,
         {{50, 300, 549, 301}, {300, 50, 302, 549}},
         [](LineParams& p) { p.LongLineDirections = 1; },
         {{{50, 299, 549, 302}, 3 * 4}}}, // only the vertical line's pixels in those rows stay
        {"a stroke crossing a 3-row rule is kept with KeepStrokes 1",
         700,
         200,
         {{50, 100, 649, 102}, {300, 90, 303, 112}},
         nullptr,
         {{{50, 99, 649, 103}, 4 * 5}}}, // rule and edge rows: only the stroke's 4 columns stay
        {"and erased with KeepStrokes 0",
         700,
         200,
         {{50, 100, 649, 102}, {300, 90, 303, 112}},
         keep0,
         {{{50, 99, 649, 103}, 0}}},
        {"a stroke 39 pixels wide is kept",
         700,
         200,
         {{50, 100, 649, 102}, {300, 90, 338, 112}},
         nullptr,
         {{{50, 99, 649, 103}, 39 * 5}}},
        {"a stroke 40 pixels wide is not",
         700,
         200,
         {{50, 100, 649, 102}, {300, 90, 339, 112}},
         nullptr,
         {{{50, 99, 649, 103}, 0}}},
        {"a two-row bump is deleted while the stroke beside it is paired",
         700,
         200,
         {{5, 100, 500, 102}, {10, 98, 13, 99}, {50, 90, 53, 112}},
         nullptr,
         {{{5, 99, 500, 103}, 4 * 5}, {{10, 98, 13, 98}, 0}}},
        {"a bump stays when one row of its side has no run in the window",
         700,
         200,
         {{5, 100, 500, 102}, {10, 98, 13, 99}},
         nullptr,
         {{{5, 99, 500, 103}, 0}, {{10, 98, 13, 98}, 4}}},
        {"a rule that starts in row 3 gets edge rows but no stroke search",
         700,
         60,
         {{50, 3, 649, 5}, {300, 0, 303, 20}},
         nullptr,
         {{{50, 2, 649, 6}, 0}}},
    };
    for (const Case& c : cases) run(c);
}

// MaxThickness: what is thicker than a rule stays, alone or touching one; a rule as thick as the
// bound still goes, one pixel thicker it stays. Each fault shows first with the bound at 0 (the
// documented default), then mended by a bound.
TEST(LineRemoval, MaxThicknessKeepsWhatIsThickerThanARule) {
    const auto bound = [](int thickness) {
        return [thickness](LineParams& p) { p.MaxThickness = std::uint8_t(thickness); };
    };
    // The fragment pass sees a beam cut in two by the staff line's long runs, and each half is thin:
    // the beam is kept by the long-line pass alone, which sees it whole.
    const auto longLinePass = [](int thickness) {
        return [thickness](LineParams& p) {
            p.MaxThickness = std::uint8_t(thickness), p.Passes = NY_LINE_LONG_LINE_PASS;
        };
    };
    // A bold capital E 150 pixels tall: a stem 30 wide and three bars 120 long, 25 thick.
    const std::vector<Box> boldE = {
        {100, 50, 129, 199}, {100, 50, 219, 74}, {100, 112, 199, 136}, {100, 175, 219, 199}};
    // A staff line 2 rows thick with a beam 10 rows thick lying across it.
    const std::vector<Box> beamOnStaff = {{50, 100, 849, 101}, {300, 95, 499, 104}};
    // A reversed box (white text on black) standing on a rule.
    const std::vector<Box> boxOnRule = {{50, 150, 749, 151}, {300, 90, 499, 149}};
    // The foot of a digit at 600 dpi (a bar 50 x 5) standing on a 5-row rule: the foot is thinner
    // than the bound, but thicker than the rule by more than the rule's own half.
    const std::vector<Box> footOnRule = {{50, 100, 849, 104}, {300, 95, 349, 99}};
    // A 2-pixel rule 1026 long turned by 1 degree: a step down every 57 pixels.
    std::vector<Box> tilted;
    for (int k = 0; k < 18; ++k) tilted.push_back({50 + k * 57, 40 + k, 50 + k * 57 + 56, 41 + k});
    const Case cases[] = {
        {"the default record erases the bars of a bold E",
         400,
         260,
         boldE,
         nullptr,
         {{{100, 49, 219, 200}, 0}}},
        {"MaxThickness 12 keeps the whole E", 400, 260, boldE, bound(12), {}},
        {"the default record erases a beam across a staff line",
         900,
         200,
         beamOnStaff,
         nullptr,
         {{{50, 94, 849, 105}, 0}}},
        {"MaxThickness 6 keeps the beam and erases the staff line beside it",
         900,
         200,
         beamOnStaff,
         longLinePass(6),
         {{{300, 95, 499, 104}, -1}, {{50, 99, 299, 102}, 0}, {{500, 99, 849, 102}, 0}}},
        {"MaxThickness 6 keeps a reversed box standing on a rule and erases the rule",
         800,
         200,
         boxOnRule,
         bound(6),
         {{{300, 90, 499, 151}, 200 * 62}, {{50, 149, 299, 152}, 0}, {{500, 149, 749, 152}, 0}}},
        {"the long-line pass erases the foot of a digit with the rule it stands on",
         900,
         200,
         footOnRule,
         longLinePass(0),
         {{{50, 94, 849, 105}, 0}}},
        {"MaxThickness 24 keeps the foot and the rule under it, and erases the rest",
         900,
         200,
         footOnRule,
         longLinePass(24),
         {{{300, 95, 349, 104}, 50 * 10}, {{50, 99, 299, 105}, 0}, {{350, 99, 849, 105}, 0}}},
        {"a 3-row rule goes with MaxThickness 3",
         700,
         200,
         {{50, 100, 649, 102}},
         bound(3),
         {{{50, 99, 649, 103}, 0}}},
        {"and stays with MaxThickness 2", 700, 200, {{50, 100, 649, 102}}, bound(2), {}},
        {"a 2-pixel rule turned by 1 degree goes with MaxThickness 3",
         1100,
         100,
         tilted,
         bound(3),
         {{{50, 39, 1075, 59}, 0}}},
    };
    for (const Case& c : cases) run(c);
}

// KeepTouching: ink that stands on a rule and reaches beyond its edge row keeps its pixels in the
// edge row; a ragged edge and a tilted rule's own steps still go.
TEST(LineRemoval, KeepTouchingKeepsWhatStandsOnARule) {
    const auto touching = [](bool on) {
        return [on](LineParams& p) {
            p.Passes = NY_LINE_LONG_LINE_PASS, p.MaxThickness = 12;
            p.Options = on ? NY_LINE_KEEP_TOUCHING : 0;
        };
    };
    // A digit's stem and foot standing on a 3-row rule, a period on a 2-row rule, a one-row bump.
    const std::vector<Box> digit = {{50, 100, 649, 102}, {300, 78, 302, 99}, {300, 97, 311, 99}};
    const std::vector<Box> period = {{50, 100, 649, 101}, {300, 98, 301, 99}};
    const std::vector<Box> ragged = {{50, 100, 649, 102}, {300, 99, 309, 99}};
    // Marks through a 2-row rule just under the baseline: a comma, its dot above and the tip of its
    // tail in the row below (the rule keeps 2 then 1 pixel of it, narrowing to the tip); a
    // descender that ends two rows below; a stem standing on the rule over
    // a bump of its edge as wide as the stem.
    const std::vector<Box> comma = {{50, 100, 649, 101}, {300, 96, 301, 99}, {300, 102, 300, 102}};
    const std::vector<Box> descender = {{50, 100, 649, 101}, {300, 80, 301, 99}, {300, 102, 301, 103}};
    const std::vector<Box> stemOverBump = {{50, 100, 649, 101}, {300, 80, 301, 99}, {300, 102, 301, 102}};
    // A serifed foot, 10 pixels wide, on a 4-row scanned underline whose ragged lower edge reaches
    // two rows below it under the foot.
    const std::vector<Box> footOnRaggedUnderline = {
        {50, 100, 649, 103}, {300, 80, 309, 99}, {300, 104, 309, 105}};
    // A bold letter's foot, thicker than the rule, standing on it; a reversed box the rule runs
    // through.
    const std::vector<Box> foot = {{50, 100, 649, 102}, {300, 60, 307, 91}, {300, 92, 359, 99}};
    const std::vector<Box> box = {{50, 100, 649, 102}, {300, 90, 359, 112}};
    std::vector<Box> tilted;
    for (int k = 0; k < 18; ++k) tilted.push_back({50 + k * 57, 40 + k, 50 + k * 57 + 56, 42 + k});
    // A one-row rule turned by 1 degree whose end steps are shorter than a candidate run, and the
    // same with a letter's stroke standing on its last step.
    std::vector<Box> steps = {{30, 40, 49, 40}};
    for (int k = 0; k < 10; ++k) steps.push_back({50 + k * 57, 41 + k, 50 + k * 57 + 56, 41 + k});
    steps.push_back({620, 51, 649, 51});
    std::vector<Box> stepUnderLetter = steps, boxCorner = steps;
    stepUnderLetter.push_back({640, 52, 642, 70});
    boxCorner.push_back({30, 10, 31, 39});
    const Case cases[] = {
        {"without it the digit loses its foot's edge row",
         700,
         200,
         digit,
         touching(false),
         {{{300, 97, 311, 99}, 24}, {{50, 100, 649, 103}, 0}}},
        {"with it the digit stays whole",
         700,
         200,
         digit,
         touching(true),
         {{{300, 97, 311, 99}, 36}, {{50, 100, 649, 103}, 0}}},
        {"without it a period on the rule loses its bottom row",
         700,
         200,
         period,
         touching(false),
         {{{300, 98, 301, 99}, 2}, {{50, 100, 649, 102}, 0}}},
        {"with it the period stays",
         700,
         200,
         period,
         touching(true),
         {{{300, 98, 301, 99}, 4}, {{50, 100, 649, 102}, 0}}},
        {"with it a foot thicker than the rule stays and the rule under it goes",
         700,
         200,
         foot,
         touching(true),
         {{{300, 60, 359, 99}, -1}, {{50, 100, 649, 103}, 0}}},
        {"with it a box that the rule runs through stays whole",
         700,
         200,
         box,
         touching(true),
         {{{300, 90, 359, 112}, -1}, {{50, 99, 299, 103}, 0}, {{360, 99, 649, 103}, 0}}},
        {"with it a comma through the rule keeps its tail",
         700,
         200,
         comma,
         touching(true),
         {{{300, 96, 301, 102}, 8 + 3 + 1}, {{50, 99, 299, 102}, 0}, {{302, 99, 649, 102}, 0}}},
        {"with it a descender that ends two rows below the rule stays whole",
         700,
         200,
         descender,
         touching(true),
         {{{300, 80, 301, 103}, 2 * 24}, {{50, 99, 299, 104}, 0}, {{302, 99, 649, 104}, 0}}},
        {"a bump as wide as the stem above it is the rule's edge: the rule under the stem goes",
         700,
         200,
         stemOverBump,
         touching(true),
         {{{300, 80, 301, 99}, 2 * 20}, {{50, 100, 649, 103}, 0}}},
        {"a foot wider than twice the underline is thick is no mark through it: the underline under it goes",
         700,
         200,
         footOnRaggedUnderline,
         touching(true),
         {{{300, 80, 309, 99}, 10 * 20}, {{50, 100, 649, 103}, 0}}},
        {"a ragged edge one row deep goes either way",
         700,
         200,
         ragged,
         touching(true),
         {{{50, 99, 649, 103}, 0}}},
        {"with it the short end steps of a turned one-row rule go with it",
         700,
         100,
         steps,
         touching(true),
         {{{30, 39, 649, 52}, 0}}},
        {"and so do they at a box's corner, where its side meets the step's far end",
         700,
         100,
         boxCorner,
         touching(true),
         {{{30, 10, 31, 39}, -1}, {{30, 40, 649, 52}, 0}}},
        {"an end step that a stroke stands on stays",
         700,
         100,
         stepUnderLetter,
         touching(true),
         {{{30, 39, 619, 52}, 0}, {{620, 51, 649, 51}, 30}, {{640, 52, 642, 70}, -1}}},
        {"a 3-row rule turned by 1 degree goes whole",
         1100,
         100,
         tilted,
         touching(true),
         {{{50, 39, 1075, 60}, 0}}},
    };
    for (const Case& c : cases) run(c);
}

// KeepPictures and KeepBeams: long thin objects that are not rules stay, rules beside them go.
TEST(LineRemoval, PicturesAndBeamsAreNotRules) {
    const auto options = [](unsigned bits) {
        return [bits](LineParams& p) {
            p.Passes = NY_LINE_LONG_LINE_PASS, p.MaxThickness = 12;
            p.Options = std::uint8_t(NY_LINE_KEEP_TOUCHING | bits);
        };
    };
    // The rows of a dark halftone: five bands of three rows, one paper row apart.
    std::vector<Box> halftone;
    for (int k = 0; k < 5; ++k) halftone.push_back({50, 20 + 4 * k, 649, 22 + 4 * k});
    // A double rule: two bands of three rows, one paper row apart, with paper beyond.
    const std::vector<Box> doubleRule = {{50, 20, 649, 22}, {50, 24, 649, 26}};
    // A beam 10 rows thick between the stems of two notes, 3 pixels wide, standing on it from above.
    const std::vector<Box> beam = {{100, 100, 499, 109}, {100, 60, 102, 99}, {497, 60, 499, 99}};
    // A 3-row rule between two strokes as wide as it is thick: a box's side, not a beam.
    const std::vector<Box> boxSide = {{100, 100, 499, 102}, {100, 60, 102, 99}, {497, 60, 499, 99}};
    const Case cases[] = {
        {"without KeepPictures every band of the halftone goes",
         700,
         60,
         halftone,
         options(0),
         {{{50, 19, 649, 39}, 0}}},
        {"with it every band stays, the outer ones too: the dark area goes on beyond them",
         700,
         60,
         halftone,
         options(NY_LINE_KEEP_PICTURES),
         {{{50, 19, 649, 39}, 5 * 3 * 600}}},
        {"with it a double rule still goes: paper lies beyond the second rule",
         700,
         60,
         doubleRule,
         options(NY_LINE_KEEP_PICTURES),
         {{{50, 19, 649, 27}, 0}}},
        {"without KeepBeams the beam goes", 600, 150, beam, options(0), {{{100, 100, 499, 110}, 0}}},
        {"with it the beam stays", 600, 150, beam, options(NY_LINE_KEEP_BEAMS), {}},
        {"a rule whose ends meet strokes as thick as itself still goes",
         600,
         150,
         boxSide,
         options(NY_LINE_KEEP_BEAMS),
         {{{100, 100, 499, 103}, 0}}},
    };
    for (const Case& c : cases) run(c);
}

// The kept pixels of a slanted stroke follow the straight path from its run above the rule to its
// run below, also when the edges move by less than a pixel per row.
TEST(LineRemoval, SlantedStrokeFollowsTheInterpolatedPath) {
    for (int rowsPerPixel : {1, 2, 3}) {
        BitImage page(700, 200);
        const Box rule{50, 100, 649, 104}; // 5 rows
        fill(page, rule);
        auto strokeLeft = [&](int y) { return 300 + (y - 80) / rowsPerPixel; };
        for (int y = 80; y <= 125; ++y) fill(page, {strokeLeft(y), y, strokeLeft(y) + 3, y});
        const BitImage out = cleaned(page, defaults());
        for (int y = rule.y0 - 1; y <= rule.y1 + 1; ++y) {
            int left = -1, count = 0;
            for (int x = rule.x0; x <= rule.x1; ++x)
                if (out.ink(x, y)) {
                    if (left < 0) left = x;
                    ++count;
                }
            EXPECT_NEAR(left, strokeLeft(y), 1) << "row " << y << ", 1 pixel per " << rowsPerPixel << " rows";
            EXPECT_NEAR(count, 4, 1) << "row " << y;
        }
    }
}

// The bump run to delete is the 51st pair of its row list, whose two words lie in two blocks of a
// chained list (the rows come back from the columns chained). Deleting it must not touch the chain.
TEST(LineRemoval, BumpDeletionAcrossListBlocks) {
    BitImage page(1000, 100);
    for (int i = 0; i < 50; ++i) page.setInk(2 * i, 48); // 50 one-pixel runs before the bump
    fill(page, {150, 50, 900, 52});                      // the rule
    fill(page, {160, 48, 163, 49});                      // the two-row bump: pair 51 of row 48
    fill(page, {300, 40, 303, 62});                      // a stroke, so that the third row has a run
    const BitImage out = cleaned(page, defaults());
    EXPECT_EQ(inkIn(out, {160, 48, 163, 49}), 0) << "the bump is gone";
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(out.ink(2 * i, 48)) << "dot " << i;
    EXPECT_EQ(inkIn(out, {150, 49, 900, 53}), 4 * 5) << "the stroke is kept";
    for (int y = 0; y < 100; ++y) {
        if (y >= 48 && y <= 53) continue;
        for (int x = 0; x < 1000; ++x) ASSERT_EQ(out.ink(x, y), page.ink(x, y)) << x << ", " << y;
    }
    for (int x = 100; x < 1000; ++x) {
        if (x >= 160 && x <= 163) continue;
        ASSERT_EQ(out.ink(x, 48), page.ink(x, 48)) << x << ", 48";
    }
}

// An object that stays (a black area whose runs are long but which is not elongated) keeps the
// bumps beside it: they are deleted only beside objects that are erased.
TEST(LineRemoval, BumpsBesideKeptObjectsStay) {
    BitImage page(800, 200);
    fill(page, {100, 80, 499, 139}); // 400 x 60: runs too long for the fragment pass, ratio 6.7
    fill(page, {150, 78, 153, 79});  // a two-row bump above it
    fill(page, {200, 74, 203, 79});  // and a stroke beside the bump
    const BitImage out = cleaned(page, defaults());
    EXPECT_EQ(out.bytes, page.bytes);
}

TEST(LineRemoval, ComplementAndPassesInTurn) {
    std::mt19937 rng(12);
    BitImage page = ny::test::randomImage(rng, 700, 400, 0.02, false, false);
    for (int y = 40; y < 400; y += 90) fill(page, {20, y, 680, y + 1 + y % 2});
    for (int x = 30; x < 700; x += 160) fill(page, {x, 10, x + 2, 390});
    for (int i = 0; i < 40; ++i) {
        const int x = 30 + int(rng() % 640), y = 20 + int(rng() % 360);
        fill(page, {x, y, x + 3, y + 12});
    }
    const LineParams p = defaults();
    ny::line::PassReport report;
    const BitImage once = cleaned(page, p, &report);
    EXPECT_GT(report.fragmentErased + report.longLineErased, 0u);
    EXPECT_NE(once.bytes, page.bytes);

    // The same page stored with PaperIsOne set and every byte complemented gives the same pixels.
    BitImage complement = page;
    complement.paperIsOne = true;
    for (auto& b : complement.bytes) b = std::uint8_t(~b);
    const BitImage other = cleaned(complement, p);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) ASSERT_EQ(other.ink(x, y), once.ink(x, y)) << x << ", " << y;

    // Both passes in one call equal the fragment pass and then the long-line pass in two.
    LineParams first = p, second = p;
    first.Passes = NY_LINE_FRAGMENT_PASS;
    second.Passes = NY_LINE_LONG_LINE_PASS;
    const BitImage twice = cleaned(cleaned(page, first), second);
    EXPECT_EQ(twice.bytes, once.bytes);
}

// Calls from several threads at once each clean their own page as a lone call does: every call
// has its own pool and free lists.
TEST(LineRemoval, ConcurrentCalls) {
    constexpr int kThreads = 8;
    std::vector<BitImage> pages, expected;
    std::mt19937 rng(21);
    for (int t = 0; t < kThreads; ++t) {
        BitImage page = ny::test::randomImage(rng, 500 + 40 * t, 300, 0.01, t % 2, t % 3 == 0);
        for (int y = 30 + t; y < 300; y += 70) fill(page, {10, y, 480, y + 2});
        for (int x = 40 + 3 * t; x < 500; x += 150) fill(page, {x, 5, x + 2, 290});
        expected.push_back(cleaned(page, defaults()));
        pages.push_back(page);
    }
    std::vector<std::thread> threads;
    std::vector<int> statuses(kThreads, -1);
    const LineParams p = defaults();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3 && statuses[t] <= 0; ++round) {
                BitImage page = pages[t];
                ImageDescriptor d = page.descriptor();
                statuses[t] = NyLine32(&d, &p);
                if (page.bytes != expected[t].bytes) statuses[t] = 1000;
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(statuses[t], 0) << "thread " << t;
}

// A form drawn with masks: a grid of 2- and 3-pixel rules, and text-like strokes, some crossing
// the rules. After the default call at least 99 % of the rule pixels are gone and no text pixel
// away from the rules is lost; the test prints how much of the text under the rules was kept.
TEST(LineRemoval, SyntheticForm) {
    const int width = 1400, height = 1000;
    BitImage page(width, height);
    std::vector<std::vector<char>> kind(height, std::vector<char>(width, 0)); // 1 text, 2 rule, 3 both
    auto draw = [&](Box b, char k) {
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) page.setInk(x, y), kind[y][x] |= k;
    };
    std::mt19937 rng(2);
    std::vector<Box> horizontal, vertical;
    for (int y = 100, i = 0; y < height - 80; y += 140, ++i)
        horizontal.push_back({60, y, width - 60, y + 1 + i % 2});
    for (int x = 60, i = 0; x < width - 40; x += 330, ++i)
        vertical.push_back({x, 60, x + 1 + i % 2, height - 60});
    // Text: rows of letters made of 3-pixel strokes (bars, arches, T shapes), 22 to 30 pixels high;
    // every other row of text sits on a horizontal rule, which runs through the letters' stems,
    // the others lie between the rules.
    for (std::size_t i = 0; i < 2 * horizontal.size(); ++i) {
        const int base = horizontal[i / 2].y0 + (i % 2 ? 80 : 14);
        for (int x = 90 + int(rng() % 20); x < width - 100; x += 14 + int(rng() % 10)) {
            const int top = base - 22 - int(rng() % 9);
            switch (rng() % 3) {
            case 0:
                draw({x, top, x + 2, base}, 1);
                break;
            case 1:
                draw({x, top, x + 2, base}, 1), draw({x + 7, top, x + 9, base}, 1),
                    draw({x, top, x + 9, top + 2}, 1);
                break;
            default:
                draw({x, top, x + 9, top + 2}, 1), draw({x + 4, top, x + 6, base}, 1);
                break;
            }
        }
    }
    for (const Box& b : horizontal) draw(b, 2);
    for (const Box& b : vertical) draw(b, 2);
    const BitImage out = cleaned(page, defaults());
    auto nearRule = [&](int x, int y) {
        for (const Box& b : horizontal)
            if (y >= b.y0 - 3 && y <= b.y1 + 3 && x >= b.x0 - 3 && x <= b.x1 + 3) return true;
        for (const Box& b : vertical)
            if (x >= b.x0 - 3 && x <= b.x1 + 3 && y >= b.y0 - 3 && y <= b.y1 + 3) return true;
        return false;
    };
    long rulePixels = 0, ruleLeft = 0, under = 0, underKept = 0, textFar = 0, textFarLost = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const char k = kind[y][x];
            if (k & 2) {
                ++rulePixels;
                ruleLeft += out.ink(x, y) && k == 2;
                if (k == 3) ++under, underKept += out.ink(x, y);
            } else if (k == 1 && !nearRule(x, y)) {
                ++textFar;
                textFarLost += !out.ink(x, y);
            }
        }
    EXPECT_LE(ruleLeft * 100, rulePixels) << ruleLeft << " of " << rulePixels << " rule pixels left";
    EXPECT_EQ(textFarLost, 0) << "of " << textFar << " text pixels away from the rules";
    ASSERT_GT(under, 0);
    std::printf(
        "synthetic form: %ld of %ld rule pixels left (%.2f %%), %ld of %ld text pixels under the rules "
        "kept (%.1f %%), %ld text pixels away from the rules, none lost\n",
        ruleLeft, rulePixels, 100.0 * ruleLeft / rulePixels, underKept, under, 100.0 * underKept / under,
        textFar);
}

} // namespace
