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

// The standard colours picked for a device-dependent bitmap and those picked from the same sixteen
// colours as a 4-bit picture's palette agree, ties included (a seeded spread of colours and the
// halfway points between neighbouring levels).
TEST(Colours, StandardColourSearchAgreesWithThePaletteSearch) {
    NyRgbQuad palette[16];
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = kStandardColours[i];
        palette[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
    }
    uint32_t state = 12345;
    for (int k = 0; k < 4096; ++k) {
        state = state * 1664525u + 1013904223u;
        const uint32_t colour =
            k < 64 ? uint32_t(k % 4 * 0x40 | k / 4 % 4 * 0x4000 | k / 16 * 0x400000) : state >> 8;
        ASSERT_EQ(nearestStandardColour(colour), nearestColours(palette, 16, colour, colour).dark) << colour;
    }
}

// Millimetres at resolutions whose tenfold no longer fits 32 bits: the exact quotient, or -1
// where it does not fit.
TEST(Units, MillimetresAtHugeResolutions) {
    struct Case {
        int32_t got, expected;
    } cases[] = {
        {toPixels(1, UnitMillimetres, 300'000'000), 11'811'024},
        {toPixels(-1, UnitMillimetres, 300'000'000), -11'811'024},
        {toPixels(200, UnitMillimetres, 300'000'000), -1},
        {toPixels(1, UnitMillimetres, INT32_MAX), 84'546'600},
        {fromPixels(11'811'024, UnitMillimetres, 300'000'000), 1},
        {fromPixels(INT32_MAX, UnitMillimetres, INT32_MAX), 25},
        {fromPixels(5, UnitMillimetres, 0), -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Direct-colour pixels, the stamp's and the Code One writer's: each component scaled to its
// mask's width. A mask with holes keeps the bits it has of that full-width value, so the top bit
// of a field still says whether the component is in its upper half.
TEST(Colours, DirectPixels) {
    const uint32_t rgb565[3] = {0xF800, 0x07E0, 0x001F};
    const uint32_t holes[3] = {0xB, 0, 0}; // red in bits 0, 1 and 3
    const uint32_t wide[3] = {0xFFFF'FFFF, 0, 0};
    struct Case {
        uint32_t colour;
        int bits;
        const uint32_t* masks;
        uint32_t expected;
    } cases[] = {
        {0x00FF'8040, 16, nullptr, 0x08 << 10 | 0x10 << 5 | 0x1F}, // 5-5-5
        {0x00FF'8040, 32, nullptr, 0x40'80FF},                     // 0x00RRGGBB
        {0x00FF'8040, 24, nullptr, 0x40'80FF},
        {0x00FF'FFFF, 16, rgb565, 0xFFFF},
        {0x0000'0080, 16, rgb565, 0x8000},
        {0x0000'00FF, 32, holes, 0xB},
        {0x0000'0080, 32, holes, 0x8}, // 8 of 15: only the top bit is in the mask
        {0x0000'0060, 32, holes, 0x2}, // 6 of 15: 0110, bit 2 is a hole
        {0x0000'00FF, 32, wide, 0xFFFF'FFFF},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(directPixel(cases[i].colour, cases[i].bits, cases[i].masks), cases[i].expected)
            << "case " << i;
}
