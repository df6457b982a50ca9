// Detection on rendered text pages turned by known angles, and the page it straightens measured
// again. Prints the table of errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "skew/detect_lines.h"
#include "skew/shears.h"
#include "tests/skew/pages.h"

using namespace ny;

namespace {

// For each angle the test renders a page, measures its skew, straightens the page in place and
// measures it once more, so the second figure is the error that is left. The first may miss the
// drawn angle by 0.2 degrees, the second may differ from level by 0.1.
TEST(Accuracy, TextPagesTurnedByKnownAngles) {
    const double angles[] = {-5, -4, -3, -2, -1.5, -1, -0.5, 0, 0.3, 0.5, 1, 1.5, 2, 3, 4, 5};
    std::printf("  angle  measured   error  after straightening\n");
    double worst = 0, worstAfter = 0;
    for (double degrees : angles) {
        test::TextPageOptions options;
        options.degrees = degrees;
        // The offset of 100 keeps the value positive before it becomes unsigned: -5 degrees gives
        // seed 50 and 5 degrees gives 150.
        options.seed = uint32_t(100 + 10 * degrees);
        // Negative angles are drawn with paper as 1 and the others with paper as 0, so one table
        // covers both polarities.
        options.paperIsOne = degrees < 0;
        test::BitImage page = test::textPage(options);
        skew::Context c = test::contextFor(page);
        skew::detectSkewFromLines(c);
        const double measured = test::degreesOf(c.skewDx, c.skewDy);
        ASSERT_EQ(skew::straightenPage(c), 0u);
        // Straightening rewrote the pixels of `page`, so the second measurement starts from a
        // fresh context and carries over nothing found in the first.
        skew::Context again = test::contextFor(page);
        skew::detectSkewFromLines(again);
        const double after = test::degreesOf(again.skewDx, again.skewDy);
        std::printf("  %5.1f  %8.3f  %6.3f  %8.3f\n", degrees, measured, measured - degrees, after);
        EXPECT_NEAR(measured, degrees, 0.2) << "pair (" << c.skewDx << ", " << c.skewDy << ")";
        EXPECT_NEAR(after, 0.0, 0.1) << "pair (" << again.skewDx << ", " << again.skewDy << ")";
        worst = std::max(worst, std::fabs(measured - degrees));
        worstAfter = std::max(worstAfter, std::fabs(after));
    }
    std::printf("  largest error %.3f degrees, largest residue after straightening %.3f degrees\n", worst,
                worstAfter);
}

} // namespace
