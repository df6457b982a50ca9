// The speck filter against its per-pixel model on seeded random images, and the hand cases that
// pin the model itself to the filter's definition.
#include <gtest/gtest.h>

#include <random>

#include "tests/despeckle/helpers.h"

using namespace ny::test;

namespace {

// The order matters: the random test turns a number from 0 to 2 into a texture, and failure
// messages print that number.
enum class Texture { SparseSpecks, DenseNoise, BlocksWithPinholes };

// Ink drawn on a blank image. The padding bytes and the bits beyond the width are random in half
// the images (they count as pixels) and paper in the others, as most images have them.
SpeckImage texturedImage(std::mt19937& rng, Texture texture, int width, int rows, bool paperIsOne,
                         bool lsbFirst) {
    // The draw is of int because the standard does not allow this distribution to have a byte
    // type.
    std::uniform_int_distribution<int> anyByte(0, 255);
    SpeckImage image = blankImage(width, rows, paperIsOne, lsbFirst, int(rng() % 4), uint8_t(anyByte(rng)));
    // Random bytes over the whole buffer also hit the real pixels, but the loop below rewrites
    // every pixel inside the width. What stays random is the tail bits and the extra bytes. The
    // other branch clears only the tail bits, for width 9 the pixels 9 to 15, and leaves the extra
    // bytes at the padding value.
    if (rng() % 2)
        for (auto& b : image.bytes) b = uint8_t(anyByte(rng));
    else
        for (int y = 0; y < rows; ++y)
            for (int x = width; x < (width + 7) / 8 * 8; ++x) setPixel(image, x, y, false);
    auto coin = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    // Dense noise gets one ink probability per image, from 0.2 to 0.794. The other textures get
    // 0.0, so the loop below only lays down paper for them to draw on.
    const double density = texture == Texture::DenseNoise ? 0.2 + 0.6 * (rng() % 100) / 100.0 : 0.0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) setPixel(image, x, y, coin(density));
    if (texture == Texture::SparseSpecks) {
        // The count grows with the area: 24 by 6 pixels give 144 / 12 = 12, so 1 to 13 specks.
        // Each is 1 to 3 pixels wide and 1 or 2 high, may overlap others, and is clipped at the
        // right and bottom edges.
        const int specks = 1 + int(rng() % (width * rows / 12 + 1));
        for (int i = 0; i < specks; ++i) {
            const int x = int(rng() % width), y = int(rng() % rows), w = 1 + int(rng() % 3),
                      h = 1 + int(rng() % 2);
            for (int yy = y; yy < std::min(rows, y + h); ++yy)
                for (int xx = x; xx < std::min(width, x + w); ++xx) setPixel(image, xx, yy, true);
        }
    }
    if (texture == Texture::BlocksWithPinholes) {
        const int blocks = 1 + int(rng() % 4);
        for (int i = 0; i < blocks; ++i) {
            const int x = int(rng() % width), y = int(rng() % rows);
            const int w = 2 + int(rng() % 12), h = 2 + int(rng() % 8);
            for (int yy = y; yy < std::min(rows, y + h); ++yy)
                for (int xx = x; xx < std::min(width, x + w); ++xx) setPixel(image, xx, yy, !coin(0.08));
        }
    }
    return image;
}

// Runs the module's plain form on the image (its first `workRows` rows of all it holds).
uint16_t despeckle(SpeckImage& image, int mode) {
    // The descriptor points at the image's own bytes, so the filter overwrites the image. Callers
    // must compute the model's result before this call.
    ImageDescriptor d = describe(image);
    d.Height = image.workRows;
    // The initialiser fills the record with defaults first, so only the switch and the mode differ
    // from them.
    const DespeckleParams record = speckRecord(mode);
    return NyDspk32(&d, &record);
}

std::string firstDifference(const SpeckImage& image, const std::vector<uint8_t>& got,
                            const std::vector<uint8_t>& expected) {
    // Both buffers must have the same size, since only the length of `got` bounds the index. With
    // a stride of 8, index 37 is reported as row 4 byte 5. Equal buffers give an empty string.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return "row " + std::to_string(i / image.stride) + " byte " + std::to_string(i % image.stride) +
                   ": got " + std::to_string(got[i]) + ", model " + std::to_string(expected[i]);
    return "";
}

TEST(SpeckFilter, MatchesThePerPixelModelOnRandomImages) {
    // The widths sit on and around byte boundaries. Those up to 8 give rows of a single byte, for
    // which the model picks its edge thresholds differently.
    const int widths[] = {1, 3, 7, 8, 9, 15, 16, 17, 23, 24, 31, 40, 45, 64, 77, 130, 203, 333};
    for (uint32_t seed = 0; seed < 2400; ++seed) {
        std::mt19937 rng(seed);
        // Mode, polarity, bit order and texture are read from the seed like digits, so 72 seeds in
        // a row cover every combination once. Seed 100 gives mode 4, both flags false and
        // DenseNoise.
        const int mode = int(seed % 6);
        const bool paperIsOne = seed / 6 % 2, lsbFirst = seed / 12 % 2;
        const auto texture = Texture(seed / 24 % 3);
        const int width = widths[rng() % std::size(widths)];
        // Four seeds in five give 1 to 6 rows, where the edge thresholds apply to many rows and
        // some images are too low for the window. The rest have 7 to 26 rows.
        const int rows = seed % 5 == 0 ? 7 + int(rng() % 20) : 1 + int(rng() % 6);
        SpeckImage image = texturedImage(rng, texture, width, rows, paperIsOne, lsbFirst);
        // Sometimes the filter works on fewer rows than the buffer holds.
        if (seed % 7 == 0 && rows > 1) image.workRows = rows - 1 - int(rng() % (rows - 1));
        // The model must run before the filter, which changes image.bytes in place.
        const std::vector<uint8_t> expected = speckModel(image, mode);
        ASSERT_EQ(despeckle(image, mode), 0);
        // The whole buffer is compared, so a write to the extra bytes or to rows below workRows
        // fails the test too.
        ASSERT_EQ(image.bytes, expected)
            << "seed " << seed << " mode " << mode << " width " << width << " rows " << image.workRows << "/"
            << rows << " paperIsOne " << paperIsOne << " lsbFirst " << lsbFirst << " texture " << int(texture)
            << ": " << firstDifference(image, image.bytes, expected);
    }
}

// Rows of more than 2047 bytes, with scattered ink so that more than 2047 bytes of a row change.
TEST(SpeckFilter, RowsWiderThan2047BytesMatchTheModel) {
    for (int mode = 0; mode < 6; ++mode) {
        std::mt19937 rng(1000 + mode);
        const bool paperIsOne = mode % 2, lsbFirst = mode / 3;
        // 39997 pixels need 5000 bytes per row, and the last byte has three bits beyond the width.
        // With six rows, row 2 has its whole 5x5 window inside the image.
        SpeckImage image = blankImage(5000 * 8 - 3, 6, paperIsOne, lsbFirst);
        std::bernoulli_distribution coin(mode == 0 || mode == 1 || mode == 4 ? 0.3 : 0.2);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < image.width; ++x) setPixel(image, x, y, coin(rng));
        const std::vector<uint8_t> expected = speckModel(image, mode);
        int changedInRow2 = 0;
        for (int j = 0; j < 5000; ++j)
            changedInRow2 += expected[2 * image.stride + j] != image.bytes[2 * image.stride + j];
        // This checks the test's own input: if fewer bytes changed, the comparison below could
        // pass without covering the case. It counts pixel bytes only, not the three extra bytes of
        // the stride.
        ASSERT_GT(changedInRow2, 2047) << "mode " << mode;
        ASSERT_EQ(despeckle(image, mode), 0);
        EXPECT_TRUE(image.bytes == expected)
            << "mode " << mode << ": " << firstDifference(image, image.bytes, expected);
    }
}

// `in` and `out` are art of the same size, and `what` appears only in failure messages.
struct HandCase {
    const char* what;
    int mode;
    std::vector<std::string> in, out;
};

// The sums follow from the model's weights. In 3x3 a lone pixel sums 12 and a corner pair 13, both
// under 16, while a side-by-side pair reaches 12 + 4 = 16 and stays. A pinhole in a 3x3 block sums
// 4 * 4 + 4 * 1 = 20 and fills. In 5x5 the corner of a 3x3 or larger block sums 57, just under 60,
// and goes. In the mode 5 case pixel 15 of row 2 gets 6 from above, 6 from below and 4 from its
// right, which is exactly 16.
const HandCase handCases[] = {
    {"3x3: a lone pixel and a corner pair go, side-by-side and stacked pairs and a 2x2 block stay",
     2,
     {"........................", ".#.....##....#..........", ".............#..........",
      "........................", "...#..........##........", "....#.........##........",
      "........................"},
     {"........................", ".......##....#..........", ".............#..........",
      "........................", "..............##........", "..............##........",
      "........................"}},
    {"5x5: a lone pixel, a pair, a 2x2 block and a thin line go; 3x3 and 4x4 blocks lose their corners",
     0,
     {"........................................", "........................................",
      "..#....##....##....############.........", ".............##.........................",
      "........................................", "........................................",
      "..###.....####..........................", "..###.....####..........................",
      "..###.....####..........................", "..........####..........................",
      "........................................", "........................................"},
     {"........................................", "........................................",
      "........................................", "........................................",
      "........................................", "........................................",
      "...#.......##...........................", "..###.....####..........................",
      "...#......####..........................", "...........##...........................",
      "........................................", "........................................"}},
    {"3x3 with filling: a pinhole in a 3x3 block becomes ink",
     3,
     {"..........", "..........", "..###.....", "..#.#.....", "..###.....", "..........", ".........."},
     {"..........", "..........", "..###.....", "..###.....", "..###.....", "..........", ".........."}},
    {"3x3 without filling: the pinhole stays",
     2,
     {"..........", "..........", "..###.....", "..#.#.....", "..###.....", "..........", ".........."},
     {"..........", "..........", "..###.....", "..#.#.....", "..###.....", "..........", ".........."}},
    {"5x5 with filling: a pinhole in a 5x5 block becomes ink, the corners go",
     1,
     {"............", "............", "............", "...#####....", "...#####....", "...##.##....",
      "...#####....", "...#####....", "............", "............", "............"},
     {"............", "............", "............", "....###.....", "...#####....", "...#####....",
      "...#####....", "....###.....", "............", "............", "............"}},
    {"3x3: at the first pixel of row 0 the threshold is 10, so a lone pixel there stays",
     2,
     {"#...#...........", "................", "................", "................"},
     {"#...............", "................", "................", "................"}},
    {"5x5: a stacked pair at the first pixel: 28 reaches 28 in row 0, not 38 in row 1",
     0,
     {"#...............", "#...............", "................", "................", "................"},
     {"#...............", "................", "................", "................", "................"}},
    {"one byte per row: a scan row takes the last pixels' thresholds, not the first pixels'",
     2,
     {"#......#", "........", "........"},
     {".......#", "........", "........"}},
    {"mode 5 evaluates a row below ink in full: the paper byte's last pixel beside ink becomes ink",
     5,
     {"........................", "########################", "................########",
      "########################", "........................"},
     {"........................", "########################", "...............#########",
      "########################", "........................"}},
    {"mode 3 skips the paper byte of the same row",
     3,
     {"........................", "########################", "................########",
      "########################", "........................"},
     {"........................", "########################", "................########",
      "########################", "........................"}},
    {"three rows are enough for 3x3",
     2,
     {"................", ".....#..........", "................"},
     {"................", "................", "................"}},
    {"two rows are not",
     2,
     {".....#..........", "................"},
     {".....#..........", "................"}},
    {"four rows are not enough for 5x5",
     1,
     {"........", "...#....", "........", "........"},
     {"........", "...#....", "........", "........"}},
};

TEST(SpeckFilter, HandCasesInEveryPolarityAndBitOrder) {
    for (const HandCase& c : handCases) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant is the polarity and bit 1 the bit order; the art itself stays
            // the same, so one expected result serves all four.
            SpeckImage image = imageFromArt(c.in, variant & 1, variant & 2);
            // The braces fill SpeckImage by position, so this list must follow the order of its
            // members. The model returns only bytes, and artOf needs the layout to read them.
            EXPECT_EQ(artOf(SpeckImage{speckModel(image, c.mode), image.width, image.stride, image.workRows,
                                       image.lsbFirst, image.paperIsOne}),
                      c.out)
                << "model: " << c.what;
            ASSERT_EQ(despeckle(image, c.mode), 0);
            // artOf stops at the width, so a change in the padding would not show here; the random
            // test compares those bytes.
            EXPECT_EQ(artOf(image), c.out)
                << c.what << " (paperIsOne " << (variant & 1) << ", lsbFirst " << (variant >> 1) << ")";
        }
    }
}

} // namespace
