// The record nyvorn makes for a page from its sizes in millimetres: lengths along each axis by that
// axis's resolution, the thickness by the finer one, the pixel options for pages that give none.
#include <gtest/gtest.h>

#include "cli/line_settings.h"

namespace {

TEST(NyvornLineRecord, MillimetresFollowEachPagesResolution) {
    const struct {
        uint32_t xDpi, yDpi;
        uint32_t horizontal, vertical, thickness;
    } cases[] = {
        {0, 0, 80, 80, 0},     // no resolution: the record's pixel values
        {150, 0, 150, 150, 6}, // one resolution given: both axes
        {300, 300, 300, 300, 12},
        {600, 600, 600, 600, 24},
        {204, 98, 204, 98, 8},               // fax: an inch along each axis, a millimetre by the finer axis
        {80000, 80000, 0xFFFF, 0xFFFF, 255}, // clamped to the fields' widths
    };
    const nyvorn::cli::LineSettings s;
    for (const auto& c : cases) {
        const LineParams p = s.record(c.xDpi, c.yDpi);
        SCOPED_TRACE(std::to_string(c.xDpi) + " x " + std::to_string(c.yDpi) + " dpi");
        EXPECT_EQ(p.MinHorizontalLength, c.horizontal);
        EXPECT_EQ(p.MinVerticalLength, c.vertical);
        EXPECT_EQ(p.MaxThickness, c.thickness);
        EXPECT_EQ(p.Passes, NY_LINE_LONG_LINE_PASS);
    }
    // With the millimetre options at 0 the pixel options apply on every page.
    nyvorn::cli::LineSettings pixels;
    pixels.minLengthMm = pixels.maxThicknessMm = 0;
    pixels.maxThickness = 5;
    const LineParams p = pixels.record(600, 600);
    EXPECT_EQ(p.MinHorizontalLength, 80u);
    EXPECT_EQ(p.MaxThickness, 5);
}

} // namespace
