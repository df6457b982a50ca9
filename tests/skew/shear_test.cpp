// The two shears against their per-pixel mapping, the row movers at the row's ends, and the
// arithmetic of the offsets on pairs whose products pass 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "skew/shears.h"
#include "tests/skew/pages.h"

using namespace ny;
using skew::Context;
using test::BitImage;

namespace {

// Seeded random pages, both bit orders, both polarities, every shear mode, skews from -45 to 45
// degrees, with and without a registration shift: the fast shears give the model's pixels and
// leave the bytes between the row's pixels and the stride alone.
TEST(Shears, MatchTheMappingOnRandomPages) {
    std::mt19937 rng(7);
    const int64_t pairs[][2] = {{0, 2200}, {-1, 16},  {1, 16},  {-36, 3300}, {57, 3300}, {-1, 1},
                                {1, 1},    {-50, 87}, {70, 99}, {-3, 1000},  {13, 4000}, {-999, 1000}};
    const int64_t shifts[][2] = {{0, 0}, {5, -3}, {-17, 9}, {40, 70}};
    int cases = 0;
    for (const auto& pair : pairs) {
        for (const auto& shift : shifts) {
            for (uint8_t mode : {0, 1, 2}) {
                const bool paperIsOne = rng() & 1, lsbFirst = rng() & 1;
                const int width = 1 + int(rng() % 150), height = 1 + int(rng() % 90);
                BitImage image = test::randomImage(rng, width, height, 0.3, paperIsOne, lsbFirst);
                // Room after the row's pixels that no mover may touch.
                BitImage wide(width, height, paperIsOne, lsbFirst, image.stride + 4);
                for (int y = 0; y < height; ++y) {
                    std::copy(image.row(y), image.row(y) + image.stride, wide.row(y));
                    for (int i = 0; i < 4; ++i) wide.row(y)[image.stride + i] = uint8_t(0xA5 + i);
                }
                Context c = test::contextFor(wide);
                c.skewDx = pair[0], c.skewDy = pair[1];
                c.shiftX = shift[0], c.shiftY = shift[1];
                c.shearMode = mode;
                const BitImage expected = test::shearModel(wide, c);
                ASSERT_EQ(skew::straightenPage(c), 0u);
                std::string where;
                EXPECT_TRUE(test::samePixels(wide, expected, &where))
                    << where << " skew (" << pair[0] << ", " << pair[1] << ") shift (" << shift[0] << ", "
                    << shift[1] << ") mode " << int(mode) << " size " << width << "x" << height
                    << " paperIsOne " << paperIsOne << " lsbFirst " << lsbFirst;
                for (int y = 0; y < height; ++y)
                    for (int i = 0; i < 4; ++i) ASSERT_EQ(wide.row(y)[image.stride + i], uint8_t(0xA5 + i));
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 12 * 4 * 3);
}

// The vertical shear's own example: with (-1, 16) byte columns 0 and 1 stay, 2 and 3 go up one
// row, 4 and 5 two rows, 6 and 7 three rows; each column moves by its own value.
TEST(Shears, VerticalOffsetsOfTheExample) {
    BitImage image(64, 8);
    Context c = test::contextFor(image);
    c.skewDx = -1, c.skewDy = 16;
    const int64_t expected[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int col = 0; col < 8; ++col) EXPECT_EQ(skew::verticalOffset(c, col), expected[col]) << col;

    for (int col = 0; col < 8; ++col) image.setInk(8 * col, 5);
    c.shearMode = NY_SKEW_SHEAR_VERTICAL;
    ASSERT_EQ(skew::straightenPage(c), 0u);
    for (int col = 0; col < 8; ++col) EXPECT_TRUE(image.ink(8 * col, 5 - int(expected[col]))) << col;
}

TEST(Shears, SkewCheck) {
    BitImage image(40, 10);
    image.setInk(3, 3);
    const BitImage before = image;
    struct Case {
        int64_t dx, dy;
        uint32_t status;
    } cases[] = {{30, 30, 0}, {-30, 30, 0}, {31, 30, 71}, {-40, 30, 71}, {5, 0, 71}, {0, -5, 71}, {0, 0, 71}};
    for (const Case& k : cases) {
        BitImage work = image;
        Context c = test::contextFor(work);
        c.skewDx = k.dx, c.skewDy = k.dy;
        EXPECT_EQ(skew::straightenPage(c), k.status) << k.dx << ", " << k.dy;
        if (k.status) {
            EXPECT_EQ(work.bytes, before.bytes);
        }
    }
}

// A blank page 1,597 pixels wide whose padding bits are ink-coloured (zero with paper = 1): a row
// move must not shift them into the picture, and leaves the padding as paper.
TEST(RowMovers, PaddingIsPaper) {
    for (bool lsb : {false, true}) {
        BitImage image(1597, 4, true, lsb);
        for (int y = 0; y < 4; ++y) image.row(y)[199] = lsb ? 0x1F : 0xF8; // 5 pixels, then zeros
        Context c = test::contextFor(image);
        for (int64_t d : {1, 3, 8, 13, 700}) {
            skew::moveRowLeft(image.row(0), c.rowBytes, c.width, d, 0xFF, lsb);
            skew::moveRowRight(image.row(1), c.rowBytes, c.width, d, 0xFF, lsb);
        }
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < image.width; ++x) ASSERT_FALSE(image.ink(x, y)) << x << " lsb " << lsb;
            EXPECT_EQ(image.row(y)[199], 0xFF) << "padding ends as paper";
        }
    }
}

// A move of the width makes the row paper; width - 1 keeps the one pixel at the far end.
TEST(RowMovers, ShiftsAtTheWidth) {
    for (bool lsb : {false, true}) {
        for (int width : {13, 16, 1597}) {
            BitImage image(width, 4, false, lsb);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < width; ++x) image.setInk(x, y);
            const int32_t n = (width + 7) / 8;
            skew::moveRowLeft(image.row(0), n, width, width, 0, lsb);
            skew::moveRowRight(image.row(1), n, width, width, 0, lsb);
            skew::moveRowLeft(image.row(2), n, width, width - 1, 0, lsb);
            skew::moveRowRight(image.row(3), n, width, width - 1, 0, lsb);
            int count[4] = {};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < width; ++x) count[y] += image.ink(x, y);
            EXPECT_EQ(count[0], 0);
            EXPECT_EQ(count[1], 0);
            EXPECT_EQ(count[2], 1);
            EXPECT_TRUE(image.ink(0, 2));
            EXPECT_EQ(count[3], 1);
            EXPECT_TRUE(image.ink(width - 1, 3));
        }
    }
}

// The same page stored with the other bit order straightens to the same page.
TEST(Shears, BitOrderDoesNotMatter) {
    std::mt19937 rng(3);
    BitImage msb = test::randomImage(rng, 301, 120, 0.2, false, false);
    BitImage lsb(301, 120, false, true);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 301; ++x) lsb.setInk(x, y, msb.ink(x, y));
    for (BitImage* image : {&msb, &lsb}) {
        Context c = test::contextFor(*image);
        c.skewDx = -7, c.skewDy = 100, c.shiftX = 3, c.shiftY = -2;
        ASSERT_EQ(skew::straightenPage(c), 0u);
    }
    EXPECT_TRUE(test::samePixels(msb, lsb));
}

// A vertical line turned by the measured angle stands upright after the two shears: the reduced
// factor of the horizontal shear uses skewDx squared, so this holds at large angles too.
TEST(Shears, VerticalLinesComeOutUpright) {
    for (double degrees : {3.0, 10.0, 30.0, -30.0, 44.0}) {
        const int size = 800;
        BitImage image(size, size);
        const double t = std::tan(degrees * std::numbers::pi / 180.0);
        // A vertical line turned clockwise by `degrees`: going down, it leans to the left.
        for (int y = 0; y < size; ++y) {
            const long x = std::lround(size / 2.0 - (y - size / 2.0) * t);
            if (x >= 0 && x < size) image.setInk(int(x), y);
        }
        Context c = test::contextFor(image);
        test::pairOf(degrees, c.skewDx, c.skewDy);
        ASSERT_EQ(skew::straightenPage(c), 0u);
        // Over the rows that still hold the line its column wanders only by the rounding of the
        // strips (eight pixels wide); the factor with |skewDx| instead of its square would leave
        // it tilted by 8 degrees at 30 degrees, 50 pixels over these rows.
        int lo = size, hi = -1, rows = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (image.ink(x, y)) {
                    lo = std::min(lo, x), hi = std::max(hi, x), ++rows;
                    break;
                }
            }
        }
        EXPECT_GT(rows, size / 4) << degrees;
        EXPECT_LE(hi - lo, 6) << degrees << " degrees: columns " << lo << " to " << hi;
    }
}

// Pairs whose products pass 32 bits (256 x skewDy, 2 y |A|, 2 x |skewDx|): the offsets follow the
// exact closed forms, and the shears still match the mapping.
TEST(Shears, PairsNearTheLimits) {
    const int64_t pairs[][2] = {
        {-3000000, 100000000}, {2000000000, 2147483647}, {-2147483647, 2147483647}, {123456789, 1987654321}};
    for (const auto& pair : pairs) {
        std::mt19937 rng{uint32_t(pair[1])};
        BitImage image = test::randomImage(rng, 200, 300, 0.25, true, false);
        Context c = test::contextFor(image);
        c.skewDx = pair[0], c.skewDy = pair[1];
        for (int64_t y : {0, 1, 2, 17, 299}) EXPECT_EQ(skew::horizontalOffset(c, y), test::modelU(c, y)) << y;
        for (int64_t col : {0, 1, 5, 24})
            EXPECT_EQ(skew::verticalOffset(c, col), test::modelV(c, col)) << col;
        const BitImage expected = test::shearModel(image, c);
        ASSERT_EQ(skew::straightenPage(c), 0u);
        EXPECT_TRUE(test::samePixels(image, expected)) << pair[0] << ", " << pair[1];
    }
}

// Line stepping after k steps is k m / M rounded to nearest, halves up.
TEST(Shears, LineSteppingRoundsToNearest) {
    const int64_t lines[][2] = {{0, 5}, {1, 16}, {3, 7}, {7, 7}, {2, 4}, {999, 1000}};
    for (const auto& l : lines) {
        skew::LineStepper s(l[0], l[1]);
        for (int64_t k = 0; k < 200; ++k, s.step())
            ASSERT_EQ(s.minor, (2 * k * l[0] + l[1]) / (2 * l[1])) << l[0] << "/" << l[1] << " k " << k;
    }
}

// The horizontal shear reaches every row of an image taller than 65,535 rows.
TEST(Shears, TallImagesAreShearedToTheLastRow) {
    BitImage image(16, 70000);
    for (int y = 0; y < image.height; ++y) image.setInk(0, y);
    Context c = test::contextFor(image);
    c.skewDx = 0, c.skewDy = 2200, c.shiftX = -3;
    c.shearMode = NY_SKEW_SHEAR_HORIZONTAL;
    ASSERT_EQ(skew::straightenPage(c), 0u);
    EXPECT_TRUE(image.ink(3, 69999));
    EXPECT_FALSE(image.ink(0, 69999));
}

} // namespace
