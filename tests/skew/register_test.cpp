// Registration: thresholds, the first qualifying ink of a run list, the edge searches on drawn
// pages, the crossing of the edges, and turned text pages whose corner must land on the target.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/call.h"
#include "nyvorn/skew.h"
#include "skew/driver.h"
#include "skew/register.h"
#include "skew/shears.h"
#include "tests/skew/pages.h"

using namespace ny;
using skew::Context;
using test::BitImage;

namespace {

void fill(BitImage& image, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) image.setInk(x, y);
}

// Registers a page with a level skew and returns the shift it adds (targets 0).
std::pair<int64_t, int64_t> cornerOf(BitImage& image, int32_t xRes = 300, int64_t margin = 0) {
    Context c = test::contextFor(image);
    c.xRes = xRes, c.margin = margin;
    EXPECT_EQ(skew::registerPage(c), 0u);
    return {c.shiftX, c.shiftY};
}

TEST(Register, ThresholdsByResolution) {
    struct Case {
        int32_t xRes;
        uint32_t gap, minInk, margin;
    } cases[] = {{0, 8, 2, 20},    {150, 8, 2, 20},  {151, 16, 4, 40}, {250, 16, 4, 40}, {300, 24, 6, 60},
                 {400, 28, 7, 65}, {550, 30, 7, 70}, {551, 32, 8, 80}, {1200, 32, 8, 80}};
    for (const Case& k : cases) {
        const skew::RegisterThresholds t = skew::thresholdsFor(k.xRes);
        EXPECT_EQ(t.gap, k.gap) << k.xRes;
        EXPECT_EQ(t.minInk, k.minInk) << k.xRes;
        EXPECT_EQ(t.margin, k.margin) << k.xRes;
    }
}

TEST(Register, FirstInkOfARunList) {
    struct Case {
        const char* what;
        std::vector<runs::RunWord> list; // header, transitions, four terminators (L = 200)
        uint32_t expected;
    } cases[] = {
        {"first ink after a long paper run", {0, 50, 60, 200, 200, 200, 200}, 50},
        {"ink inside the margin, then paper", {0, 5, 8, 90, 100, 200, 200, 200, 200}, 90},
        {"thin ink passed over", {0, 50, 52, 90, 100, 200, 200, 200, 200}, 90},
        {"content after border noise and a short gap passed over",
         {0, 0, 30, 40, 100, 200, 200, 200, 200},
         200},
        {"then the next long paper run counts", {0, 0, 30, 40, 100, 150, 170, 200, 200, 200, 200}, 150},
        {"no ink", {0, 200, 200, 200, 200}, 200},
        {"only noise", {0, 30, 31, 200, 200, 200, 200}, 200},
        {"ink to the end of the line", {0, 150, 200, 200, 200, 200}, 150},
    };
    for (const Case& k : cases)
        EXPECT_EQ(skew::firstInk(k.list.data(), 200, 24, 6, 20), k.expected) << k.what;
}

// Drawn pages with a level skew (300 dpi: gap 24, least ink 6, margin 60).
TEST(Register, EdgeSearchesOnDrawnPages) {
    struct Case {
        const char* what;
        void (*draw)(BitImage&);
        int64_t margin;
        int64_t shiftX, shiftY;
    } cases[] = {
        {"a block", [](BitImage& b) { fill(b, 100, 95, 300, 200); }, 0, 100, 95},
        {"a one-pixel speck above is ignored",
         [](BitImage& b) { fill(b, 100, 95, 300, 200), fill(b, 150, 70, 151, 71); }, 0, 100, 95},
        {"a six-pixel mark above is taken",
         [](BitImage& b) { fill(b, 100, 95, 300, 200), fill(b, 152, 70, 153, 76); }, 0, 100, 70},
        {"ink inside the margin followed by paper is ignored",
         [](BitImage& b) { fill(b, 100, 95, 300, 200), fill(b, 10, 0, 40, 400); }, 0, 100, 95},
        {"margin 3 is 24 pixels whatever the resolution",
         [](BitImage& b) { fill(b, 100, 95, 300, 200), fill(b, 30, 150, 36, 400); }, 3, 30, 95},
        {"content after border noise and a short gap is passed over in that line",
         [](BitImage& b) { fill(b, 100, 95, 300, 200), fill(b, 0, 120, 80, 130); }, 0, 100, 95},
        {"a thin column above gives the top but not the left edge",
         [](BitImage& b) { fill(b, 104, 80, 107, 200), fill(b, 100, 95, 300, 200); }, 0, 100, 80},
    };
    for (const Case& k : cases) {
        BitImage image(800, 600);
        k.draw(image);
        const auto [x, y] = cornerOf(image, 300, k.margin);
        EXPECT_EQ(x, k.shiftX) << k.what;
        EXPECT_EQ(y, k.shiftY) << k.what;
    }
    // The fine pass: columns of one byte reach the same top row; the rightmost is taken.
    for (bool lsb : {false, true}) {
        BitImage image(800, 600, true, lsb);
        fill(image, 200, 95, 203, 300);
        fill(image, 205, 95, 207, 300);
        Context c = test::contextFor(image);
        const skew::TopEdge top = skew::findTopEdge(c, 60);
        ASSERT_TRUE(top.found);
        EXPECT_EQ(top.xTop, 206) << "lsbFirst " << lsb;
        EXPECT_EQ(top.yTopRaw, 95);
        // An LsbFirst of 2 is most significant bit first, in registration as everywhere.
        ImageDescriptor d = image.descriptor();
        d.LsbFirst = lsb ? 1 : 2;
        frame::Call call;
        call.image = d;
        SkewParams p;
        NySkewInit32(&p, sizeof p);
        call.params = &p;
        skew::Context fromCall;
        ASSERT_EQ(skew::prepareSkew(call, fromCall), 0u);
        fromCall.skewDy = 2200; // as measured
        EXPECT_EQ(skew::findTopEdge(fromCall, 60).xTop, 206);
    }
}

// No qualifying ink on an axis leaves that axis unshifted instead of pushing the page away.
TEST(Register, EmptyAxesStayUnshifted) {
    BitImage blank(600, 400);
    Context c = test::contextFor(blank);
    c.skewDx = -20, c.skewDy = 1000, c.shiftX = -10, c.shiftY = -20;
    ASSERT_EQ(skew::registerPage(c), 0u);
    EXPECT_EQ(c.shiftX, 0);
    EXPECT_EQ(c.shiftY, 0);
    // Only a tall thin bar: a left edge, and a top edge (its top) as well.
    BitImage bar(600, 400);
    fill(bar, 300, 100, 310, 300);
    Context d = test::contextFor(bar);
    ASSERT_EQ(skew::registerPage(d), 0u);
    EXPECT_EQ(d.shiftX, 300);
    EXPECT_EQ(d.shiftY, 100);
}

// With skewDx 0 the corner is (leftmost, topmost); TargetX 10 and TargetY 20 move the page 90
// pixels left and 75 rows up.
TEST(Register, MovesTheContentToTheTarget) {
    BitImage image(800, 600);
    fill(image, 100, 95, 300, 200);
    ImageDescriptor d = image.descriptor();
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_REGISTER | NY_SKEW_STRAIGHTEN;
    p.TargetX = 10, p.TargetY = 20;
    ASSERT_EQ(NySkew32(&d, &p), 0);
    BitImage expected(800, 600);
    fill(expected, 10, 20, 210, 125);
    EXPECT_EQ(image.art(), expected.art());
    // Registration alone changes nothing.
    BitImage again(800, 600);
    fill(again, 100, 95, 300, 200);
    const BitImage before = again;
    ImageDescriptor e = again.descriptor();
    p.Operations = NY_SKEW_REGISTER;
    ASSERT_EQ(NySkew32(&e, &p), 0);
    EXPECT_EQ(again.bytes, before.bytes);
}

// The crossing of the two edge lines of a turned rectangle with its top-left corner at (300, 200):
// the walkers start where the searches find the edges (turned clockwise, the top edge is highest at
// the corner and the left edge leftmost at the bottom; turned the other way, the top edge is
// highest at the top-right corner and the left edge leftmost at the corner) and meet at it.
TEST(Register, EdgesCrossAtTheCorner) {
    BitImage image(16, 16);
    Context c = test::contextFor(image);
    const int64_t pairs[][2] = {{-36, 1000}, {57, 1000},   {-300, 1000},
                                {300, 1000}, {1000, 1000}, {-1000, 1000}};
    for (const auto& pair : pairs) {
        c.skewDx = pair[0], c.skewDy = pair[1];
        const double t = double(pair[0]) / double(pair[1]);
        auto onTop = [&](double along) {
            return std::pair<int64_t, int64_t>(std::lround(300 + along), std::lround(200 - t * along));
        };
        auto onLeft = [&](double down) {
            return std::pair<int64_t, int64_t>(std::lround(300 + t * down), std::lround(200 + down));
        };
        const auto top = t < 0 ? onTop(30) : onTop(600);
        const auto left = t < 0 ? onLeft(800) : onLeft(30);
        const skew::Corner k = skew::intersectEdges(c, top.first, top.second, left.first, left.second);
        EXPECT_NEAR(double(k.x), 300, 2.0) << pair[0] << "/" << pair[1];
        EXPECT_NEAR(double(k.y), 200, 2.0) << pair[0] << "/" << pair[1];
    }
}

// Turned text pages: detect, register and straighten with a target; the content's corner, measured
// on the result, lands within 2 pixels of the target.
TEST(Register, CornerOfTurnedPagesLandsOnTheTarget) {
    for (double degrees : {-3.0, -2.0, -0.7, 0.0, 1.0, 2.0, 3.0}) {
        for (uint8_t mode : {uint8_t(0), uint8_t(NY_SKEW_SHEAR_HORIZONTAL)}) {
            test::TextPageOptions o;
            o.width = 1600, o.height = 1400, o.degrees = degrees, o.seed = 9;
            o.left = 250, o.top = 300, o.right = 200, o.bottom = 200, o.raggedRight = 150;
            BitImage page = test::textPage(o);
            ImageDescriptor d = page.descriptor();
            SkewParams p;
            NySkewInit32(&p, sizeof p);
            p.Operations = NY_SKEW_DETECT | NY_SKEW_REGISTER | NY_SKEW_STRAIGHTEN;
            p.TargetX = 120, p.TargetY = 300;
            p.ShearMode = mode;
            ASSERT_EQ(NySkew32(&d, &p), 0);
            if (mode == NY_SKEW_SHEAR_HORIZONTAL) {
                // Without the vertical shear only the left edge is placed; the corner's row stays.
                int left = page.width;
                for (int y = 0; y < page.height; ++y)
                    for (int x = 0; x < left; ++x)
                        if (page.ink(x, y)) left = x;
                EXPECT_NEAR(left, 120, 2) << degrees << " degrees, horizontal shear only";
                continue;
            }
            // The corner of the straightened content: its top row near its left end and its left
            // column near its top.
            int top = page.height, left = page.width;
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < 400; ++x)
                    if (page.ink(x, y)) top = std::min(top, y);
            for (int y = 0; y < 500; ++y)
                for (int x = 0; x < page.width; ++x)
                    if (page.ink(x, y)) left = std::min(left, x);
            EXPECT_NEAR(left, 120, 2) << degrees << " degrees";
            EXPECT_NEAR(top, 300, 2) << degrees << " degrees";
        }
    }
}

} // namespace
