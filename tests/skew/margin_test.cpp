// Detection from the left margin: the combination of band results, band fits on drawn margins,
// the least counts, and turned text pages with a straight left margin.
#include <gtest/gtest.h>

#include <cstdio>

#include "nyvorn/skew.h"
#include "skew/driver.h"
#include "skew/margin.h"
#include "tests/skew/pages.h"

using namespace ny;
using skew::BandFit;
using skew::Context;
using test::BitImage;

namespace {

// A page whose rows hold ink from the edge x(y) to x(y) + 200.
template <class Edge>
BitImage marginPage(int width, int height, Edge edge) {
    BitImage image(width, height);
    for (int y = 0; y < height; ++y) {
        const int x0 = edge(y);
        if (x0 < 0) continue;
        for (int x = x0; x < std::min(width, x0 + 200); ++x) image.setInk(x, y);
    }
    return image;
}

Context marginContext(BitImage& image, int64_t marginBytes = 0, int64_t searchBytes = 50) {
    Context c = test::contextFor(image);
    c.margin = marginBytes, c.searchWidth = searchBytes;
    return c;
}

std::pair<int64_t, int64_t> measure(BitImage& image) {
    Context c = marginContext(image);
    skew::detectSkewFromMargin(c);
    return {c.skewDx, c.skewDy};
}

TEST(Margin, CombinationOfBands) {
    struct Case {
        const char* what;
        std::vector<BandFit> slots;
        int64_t dx;
    } cases[] = {
        {"no band", {}, 0},
        {"one steep slot is trimmed, the rest averaged",
         {{true, 0.0625, 3},
          {true, 0.0625, 3},
          {true, 0.5, 3},
          {true, 0.0625, 3},
          {true, 0.0625, 3},
          {true, 0.0625, 3}},
         206},
        {"two poor slots: the mean of the only pair", {{true, 0.125, 30}, {true, 0.0625, 25}}, 309},
        {"one slot is used whatever its slope", {{true, 0.4, 1}}, 1320},
        {"steep both ways trimmed", {{true, -0.3, 1}, {true, 0.01, 1}, {true, 0.02, 1}, {true, 0.3, 1}}, 49},
        {"only the good ones averaged", {{true, 0.011, 1}, {true, 0.05, 90}, {true, 0.03, 2}}, 67},
        {"closest neighbours when all are poor, the first pair of equals",
         {{true, 0.0, 50}, {true, 0.1, 50}, {true, 0.2, 50}, {true, 0.25, 50}},
         742},
    };
    for (const Case& k : cases) EXPECT_EQ(skew::combineMarginSlots(k.slots), k.dx) << k.what;
}

TEST(Margin, DrawnMargins) {
    // Blank inside the band: every band fails.
    BitImage blank(800, 1200);
    EXPECT_EQ(measure(blank), std::make_pair(int64_t(0), int64_t(3300)));
    // A perfectly straight margin: every band fits with error 0 and slope 0.
    BitImage straight = marginPage(800, 1200, [](int) { return 96; });
    Context c = marginContext(straight);
    const BandFit fit = skew::fitMarginBand(c, 0, 200);
    EXPECT_TRUE(fit.ok);
    EXPECT_EQ(fit.slope, 0.0);
    EXPECT_EQ(fit.error, 0.0);
    EXPECT_EQ(measure(straight), std::make_pair(int64_t(0), int64_t(3300)));
    // A margin moving 8 pixels to the right every 80 rows: slope 0.1 in every band.
    BitImage moving = marginPage(800, 1200, [](int y) { return 40 + 8 * (y / 80); });
    const auto [dx, dy] = measure(moving);
    EXPECT_EQ(dy, 3300);
    EXPECT_NEAR(double(dx), 330, 20);
    // A straight page with one slanted band: the straight bands take part and outvote it.
    BitImage oneSlanted =
        marginPage(800, 1200, [](int y) { return y >= 400 && y < 600 ? 40 + 8 * (y / 20) : 96; });
    EXPECT_LT(std::abs(measure(oneSlanted).first), 100);
}

TEST(Margin, LeastCountsAndDegenerateBands) {
    // 100 rows with ink in the band in 9 of them: too few; in 10: the fit proceeds.
    for (int rows : {9, 10}) {
        BitImage image(400, 100);
        for (int k = 0; k < rows; ++k)
            for (int x = 80; x < 120; ++x) image.setInk(x, 5 + 9 * k);
        Context c = marginContext(image);
        EXPECT_EQ(skew::fitMarginBand(c, 0, 100).ok, rows == 10) << rows;
    }
    // Bands of 10 to 19 rows with ink in a single row: a least count of 1, but no line through one
    // point; the band fails instead of giving a slope that is not a number.
    BitImage one(400, 15);
    for (int x = 80; x < 120; ++x) one.setInk(x, 7);
    Context c = marginContext(one);
    EXPECT_FALSE(skew::fitMarginBand(c, 0, 15).ok);
    // Bands of fewer than 10 rows (least count 0) and a blank band.
    BitImage tiny(400, 6);
    Context t = marginContext(tiny);
    EXPECT_FALSE(skew::fitMarginBand(t, 0, 1).ok);
    skew::detectSkewFromMargin(t);
    EXPECT_EQ(t.skewDx, 0);
    EXPECT_EQ(t.skewDy, 3300);
}

TEST(Margin, SearchBandIsClippedToTheRow) {
    BitImage image(100, 60); // 13 bytes a row
    for (int y = 0; y < 60; ++y) image.setInk(90 + y % 2, y);
    Context c = marginContext(image, 4, 1000);
    EXPECT_EQ(skew::marginEdge(c, 0), 8 * (11 - 4));
    c.margin = 40;
    EXPECT_EQ(skew::marginEdge(c, 0), -1);
    skew::detectSkewFromMargin(c);
    EXPECT_EQ(c.skewDy, 3300);
}

// Text pages with a ragged right edge and a straight left margin, turned by known angles. The
// edge positions are resolved to the byte, and the rows that cross the turned top of each text
// line put their first ink far to the right; these trigger the rounds that discard the points on
// or right of the line, which also cut into the byte staircase of the margin itself. So on plain
// text the method measures within about half a degree (the table); with a printed frame line
// along the margin, as on a form, within 0.2 degrees.
TEST(Margin, TurnedTextPages) {
    std::printf("  angle  text only  error   with frame line  error\n");
    for (double degrees : {-3.0, -2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0, 3.0}) {
        double measured[2];
        for (int rule = 0; rule < 2; ++rule) {
            test::TextPageOptions o;
            o.degrees = degrees, o.seed = 21, o.raggedRight = 400, o.lineSpacing = 36, o.leftRule = rule;
            BitImage page = test::textPage(o);
            ImageDescriptor d = page.descriptor();
            SkewParams p;
            NySkewInit32(&p, sizeof p);
            p.Operations = NY_SKEW_DETECT;
            p.Method = NY_SKEW_METHOD_MARGIN; // search 4 inches from the border
            ASSERT_EQ(NySkew32(&d, &p), 0);
            measured[rule] = test::degreesOf(p.SkewDx, p.SkewDy);
        }
        std::printf("  %5.1f  %8.3f  %+.3f  %8.3f  %+.3f\n", degrees, measured[0], measured[0] - degrees,
                    measured[1], measured[1] - degrees);
        EXPECT_NEAR(measured[1], degrees, 0.2);
        EXPECT_NEAR(measured[0], degrees, 0.7);
    }
}

} // namespace
