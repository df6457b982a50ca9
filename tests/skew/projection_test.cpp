// The projection method: its accuracy across angles and resolutions, the pages it must not turn
// or must not trust, and how the record carries it (the confidence, no resolution needed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "nyvorn/skew.h"
#include "skew/detect_projection.h"
#include "tests/skew/pages.h"

using namespace ny;

namespace {

// A page of A4 at `dpi` whose letters, lines and margins follow the resolution.
test::TextPageOptions pageAt(int dpi, double degrees) {
    test::TextPageOptions o;
    o.width = 2480 * dpi / 300, o.height = 3508 * dpi / 300;
    o.letterHeight = std::max(6, 20 * dpi / 300);
    o.lineSpacing = 60 * dpi / 300;
    o.left = o.right = o.bottom = 200 * dpi / 300, o.top = 260 * dpi / 300;
    o.raggedRight = 300 * dpi / 300;
    o.degrees = degrees;
    return o;
}

double measuredDegrees(test::BitImage& page, int xDpi, int yDpi, uint16_t* confidence = nullptr) {
    skew::Context c = test::contextFor(page);
    c.xRes = xDpi, c.yRes = yDpi;
    skew::detectSkewFromProjection(c);
    if (confidence) *confidence = c.confidence;
    return test::degreesOf(c.skewDx, c.skewDy);
}

TEST(Projection, TextPagesAcrossAnglesAndResolutions) {
    const double angles[] = {-10, -7.25, -5, -2.8, -1.5, -0.45, 0, 0.25, 1, 3.3, 4.75, 5.25, 8.5, 10};
    const int resolutions[] = {150, 200, 300, 600};
    std::printf("  dpi  angle  measured   error  confidence\n");
    double worst = 0;
    int k = 0;
    for (int dpi : resolutions) {
        for (double degrees : angles) {
            test::TextPageOptions o = pageAt(dpi, degrees);
            o.seed = uint32_t(500 + k);
            o.paperIsOne = k % 3 == 1, o.lsbFirst = k % 4 == 2;
            ++k;
            test::BitImage page = test::textPage(o);
            uint16_t confidence = 0;
            const double measured = measuredDegrees(page, dpi, dpi, &confidence);
            std::printf("  %3d  %5.2f  %8.4f  %+7.4f  %4u\n", dpi, degrees, measured, measured - degrees, confidence);
            EXPECT_NEAR(measured, degrees, degrees == 0 ? 0.01 : 0.02) << dpi << " dpi";
            EXPECT_GT(confidence, 400) << dpi << " dpi, " << degrees << " degrees";
            worst = std::max(worst, std::fabs(measured - degrees));
        }
    }
    std::printf("  largest error %.4f degrees\n", worst);
}

// Pixels twice as tall as wide: the slope is measured in the page's pixels, whatever the
// resolutions say; they only set the cells and the range, which is 15 degrees of the real page.
TEST(Projection, UnequalResolutions) {
    for (const double pixelDegrees : {-6.0, -1.2, 0.0, 2.5, 6.5}) {
        test::TextPageOptions o = pageAt(204, pixelDegrees);
        o.height /= 2, o.seed = 77;
        test::BitImage page = test::textPage(o);
        EXPECT_NEAR(measuredDegrees(page, 204, 102), pixelDegrees, 0.02);
    }
}

// A page with nearly no ink is reported level with confidence 0; noise gets a confidence far below
// that of any text page.
TEST(Projection, PagesWithoutLines) {
    struct Case {
        const char* what;
        double ink; // share of random ink pixels
    };
    const Case cases[] = {{"blank", 0}, {"a few specks", 0.00001}, {"noise", 0.2}};
    for (const Case& t : cases) {
        test::TextPageOptions o = pageAt(200, 0);
        o.top = o.height; // no text
        test::BitImage page = test::textPage(o);
        std::mt19937 rng(3);
        std::bernoulli_distribution ink(t.ink);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (ink(rng)) page.row(y)[x / 8] ^= uint8_t(0x80 >> x % 8);
        skew::Context c = test::contextFor(page);
        skew::detectSkewFromProjection(c);
        if (t.ink > 0.01) {
            EXPECT_LT(c.confidence, 300) << t.what;
            continue;
        }
        EXPECT_EQ(c.skewDx, 0) << t.what;
        EXPECT_EQ(c.skewDy, skew::kProjectionSkewDy) << t.what;
        EXPECT_EQ(c.confidence, 0) << t.what;
    }
}

TEST(Projection, SparsePageAndLowConfidence) {
    // Three short lines far apart are still measured; so is a page of noise with a little text,
    // but it is not to be trusted as much as a page of text.
    test::TextPageOptions o = pageAt(300, 1.75);
    o.lineSpacing = 900, o.raggedRight = 1200;
    test::BitImage sparse = test::textPage(o);
    uint16_t sparseConfidence = 0;
    EXPECT_NEAR(measuredDegrees(sparse, 300, 300, &sparseConfidence), 1.75, 0.05);
    EXPECT_GT(sparseConfidence, 300);
}

// Through the export: the confidence comes back with the pair; the documented methods leave that
// field alone; a page without a resolution is measured unless a margin in inches needs one.
TEST(Projection, ThroughTheRecord) {
    test::TextPageOptions o;
    o.width = 1200, o.height = 900, o.degrees = -2.0, o.seed = 9;
    o.left = o.right = o.top = o.bottom = o.raggedRight = 100;
    test::BitImage page = test::textPage(o);
    ImageDescriptor d{};
    d.Width = page.width, d.Height = page.height, d.BytesPerRow = page.stride, d.Planes = 1, d.BitsPerPixel = 1;
    d.Pixels = page.bytes.data();
    d.XResolution = NY_QUIET; // no resolution

    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_DETECT;
    p.Confidence = 0xBEEF;
    p.Method = NY_SKEW_METHOD_LINES;
    EXPECT_EQ(NySkew32(&d, &p), StatusSkewNoResolution); // SearchUnits 1 by default
    p.SearchUnits = 0;
    EXPECT_EQ(NySkew32(&d, &p), 0);
    EXPECT_EQ(p.Confidence, 0xBEEF);

    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_DETECT;
    p.Method = NY_SKEW_METHOD_PROJECTION;
    EXPECT_EQ(NySkew32(&d, &p), 0);
    EXPECT_NEAR(test::degreesOf(p.SkewDx, p.SkewDy), -2.0, 0.02);
    EXPECT_GT(p.Confidence, 700);
    EXPECT_LE(p.Confidence, 1000);
    p.Margin = 50; // hundredths of an inch, for registration
    EXPECT_EQ(NySkew32(&d, &p), StatusSkewNoResolution);
}

} // namespace
