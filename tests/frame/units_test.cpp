// Units and colour matching.
#include <gtest/gtest.h>

#include "frame/units.h"

using namespace ny::frame;

TEST(Units, Conversions) {
    struct Case {
        int32_t got, expected;
    } cases[] = {
        {toPixels(100, UnitHundredthsInch, 300), 300},
        {toPixels(25, UnitMillimetres, 300), 295},
        {fromPixels(110, UnitHundredthsInch, 300), 37},
        {fromPixels(100, UnitHundredthsInch, 300), 33},
        {toPixels(17, UnitPixels, 300), 17},
        {toPixels(17, 9, 300), 17},
        {mulDivRound(5, 1, 2), 3},
        {mulDivRound(-5, 1, 2), -3},
        {mulDivRound(5, -1, 2), -3},
        {mulDivRound(1, 1, 0), -1},
        {mulDivRound(INT32_MAX, 2, 1), -1},
        {mulDivRound(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(Colours, NearestEntries) {
    NyRgbQuad palette[16] = {};
    palette[9] = {0, 0, 255, 0}; // pure red
    palette[1] = {0, 0, 128, 0}; // dark red
    palette[15] = {255, 255, 255, 0};
    EXPECT_EQ(nearestColours(palette, 16, 0x0000FF, 0xFFFFFF).dark, 9u);
    EXPECT_EQ(nearestColours(palette, 16, 0x000080, 0xFFFFFF).dark, 1u);
    EXPECT_EQ(nearestColours(palette, 16, 0x000080, 0xFFFFFF).light, 15u);
    // Two entries at the same distance: the lower index wins.
    NyRgbQuad two[2] = {{0, 0, 10, 0}, {0, 0, 30, 0}};
    EXPECT_EQ(nearestColours(two, 2, 20, 20).dark, 0u);
    // No palette: the colours are the pixel values.
    EXPECT_EQ(nearestColours(nullptr, 0, 0x123456, 0xABCDEF).dark, 0x123456u);
    EXPECT_EQ(colourDistance(0xFF000000, 0), 0u);
    EXPECT_EQ(colourDistance(0x010203, 0), 14u);
}
