// The component speck filter against its flood-fill model on seeded random images, the size
// limit and one past it, connectivity, holes, the record bytes that choose it, and its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "nyvorn/platform.h"
#include "tests/despeckle/component_model.h"
#include "tests/despeckle/helpers.h"

using namespace ny::test;

namespace {

DespeckleParams componentRecord(int what, int size, int units = NY_DSPK_PIXELS) {
    DespeckleParams record = speckRecord(0);
    record.Components = uint8_t(what);
    record.SpeckSize = uint16_t(size);
    record.Units = uint8_t(units);
    return record;
}

// Specks and blobs of many sizes, rings with holes (some holding a speck), strokes and noise, on a
// page whose padding bits and bytes are random.
SpeckImage randomPage(std::mt19937& rng, int width, int rows, bool paperIsOne, bool lsbFirst) {
    SpeckImage image = blankImage(width, rows, paperIsOne, lsbFirst, int(rng() % 4), 0);
    for (auto& b : image.bytes) b = uint8_t(rng());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) setPixel(image, x, y, false);
    auto at = [&](int n) { return int(rng() % uint32_t(n)); };
    auto put = [&](int x, int y, bool ink) {
        if (x >= 0 && y >= 0 && x < width && y < rows) setPixel(image, x, y, ink);
    };
    const int shapes = 1 + at(width * rows / 40 + 1);
    for (int i = 0; i < shapes; ++i) {
        const int x = at(width), y = at(rows), w = 1 + at(9), h = 1 + at(9);
        switch (at(5)) {
        case 0: // a filled box
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx) put(xx, yy, true);
            break;
        case 1: // a random blob
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    if (at(3)) put(xx, yy, true);
            break;
        case 2: // a ring, its hole sometimes with a speck
            for (int yy = y; yy < y + h + 2; ++yy)
                for (int xx = x; xx < x + w + 2; ++xx)
                    put(xx, yy, yy == y || xx == x || yy == y + h + 1 || xx == x + w + 1);
            if (at(2)) put(x + 1 + at(w), y + 1 + at(h), true);
            break;
        case 3: // a stroke, across or down
            for (int k = 0; k < 3 * w + 4; ++k) at(2) ? put(x + k, y, true) : put(x, y + k, true);
            break;
        default: // a diagonal chain: corners only
            for (int k = 0; k < w; ++k) put(x + k, y + (h % 2 ? k : -k), true);
        }
    }
    if (at(4) == 0)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (at(5) == 0) put(x, y, !pixelIsInk(image, x, y));
    return image;
}

uint16_t run(SpeckImage& image, const DespeckleParams& record, uint32_t xRes = 300, uint32_t yRes = 0) {
    ImageDescriptor d = describe(image, xRes);
    d.YResolution = yRes;
    return NyDspk32(&d, &record);
}

TEST(ComponentFilter, MatchesTheFloodFillModelOnRandomImages) {
    const int widths[] = {1, 2, 7, 8, 9, 31, 33, 63, 64, 65, 100, 127, 128, 129, 200, 333};
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed);
        const bool paperIsOne = seed % 2, lsbFirst = seed / 2 % 2;
        const int whats[] = {1, 2, 3, 5, 6, 7}; // every mix of the three bits that runs the filter
        const int what = whats[seed / 4 % 6];
        const int width = widths[rng() % std::size(widths)];
        const int rows = 1 + int(rng() % 40);
        SpeckImage image = randomPage(rng, width, rows, paperIsOne, lsbFirst);
        if (seed % 7 == 0 && rows > 1) image.workRows = rows - int(rng() % rows);
        const int size = int(rng() % 8);
        // Pixels, or hundredths of an inch at 100 x 50 dpi: a box of `size` x `size` / 2 pixels.
        const bool physical = seed % 5 == 0;
        const DespeckleParams record =
            componentRecord(what, size, physical ? NY_DSPK_HUNDREDTHS_INCH : NY_DSPK_PIXELS);
        const auto expected = componentModel(image, what, size, physical ? size / 2 : size);
        ASSERT_EQ(physical ? run(image, record, 100, 50) : run(image, record), 0);
        ASSERT_EQ(image.bytes, expected) << "seed " << seed << " what " << what << " size " << size
                                         << " width " << width << " rows " << image.workRows << "/" << rows;
    }
}

TEST(ComponentFilter, WideRowsMatchTheModel) {
    for (int variant = 0; variant < 4; ++variant) {
        std::mt19937 rng(77 + variant);
        SpeckImage image = randomPage(rng, 4099, 12, variant & 1, variant & 2);
        const int what = variant < 2 ? 3 : 7;
        const auto expected = componentModel(image, what, 4, 4);
        ASSERT_EQ(run(image, componentRecord(what, 4)), 0);
        EXPECT_TRUE(image.bytes == expected) << "variant " << variant;
    }
}

struct HandCase {
    const char* what;
    int components, size;
    std::vector<std::string> in, out;
};

const HandCase handCases[] = {
    {"a box exactly the size goes, one pixel wider or taller stays",
     1,
     3,
     {"...........", ".###.####..", ".###.####..", ".###.####..", "...........", ".###.......", ".###.......",
      ".###.......", ".###.......", "..........."},
     {"...........", ".....####..", ".....####..", ".....####..", "...........", ".###.......", ".###.......",
      ".###.......", ".###.......", "..........."}},
    {"pixels that touch at a corner are one component: its box decides",
     1,
     2,
     {"........", ".#......", "..#.....", "...#....", "........", ".....#..", "......#.", "........"},
     {"........", ".#......", "..#.....", "...#....", "........", "........", "........", "........"}},
    {"a long thin stroke is never thinned, a dot beside it goes",
     1,
     2,
     {"..........", ".########.", "..........", "....#.....", ".........."},
     {"..........", ".########.", "..........", "..........", ".........."}},
    {"holes of 1 x 1 and exactly 2 x 2 fill; a 3 x 3 hole and paper at the edge stay",
     2,
     2,
     {"###########", "#.#...#####", "###...#..##", "#.#...#..##", "###########", "#.#########"},
     {"###########", "###...#####", "###...#####", "###...#####", "###########", "#.#########"}},
    {"paper that meets only at a corner is two holes of one pixel, not one of 2 x 2",
     2,
     1,
     {".....", ".###.", ".#.#.", ".##.#", ".###.", "....."},
     {".....", ".###.", ".###.", ".####", ".###.", "....."}},
    {"a speck inside a hole goes first, then the whole hole fills",
     3,
     3,
     {"......", ".####.", ".#..#.", ".#.##.", ".####.", "......"},
     {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
    {"filling alone fills the paper around the speck, which stays ink",
     2,
     3,
     {"......", ".####.", ".#..#.", ".#.##.", ".####.", "......"},
     {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
    {"standing alone: a dot within twice the size of a letter stays, one farther off goes",
     5,
     2,
     {"..............", "...#.##.......", "......#.......", "......#.......", "......#.......",
      "............#.", ".............."},
     {"..............", "...#.##.......", "......#.......", "......#.......", "......#.......",
      "..............", ".............."}},
    {"standing alone: two specks within twice the size of each other both stay",
     5,
     2,
     {"............", "..#.........", "....#.......", "............", "............", "............",
      ".........#..", "............"},
     {"............", "..#.........", "....#.......", "............", "............", "............",
      "............", "............"}},
    {"standing alone within four sizes: a period four columns off its letter stays",
     5 | NY_DSPK_ALONE_WITHIN(4),
     1,
     {"..........", ".##.......", ".##.......", ".##...#...", ".........."},
     {"..........", ".##.......", ".##.......", ".##...#...", ".........."}},
    {"the same period goes within twice the size, the default",
     5,
     1,
     {"..........", ".##.......", ".##.......", ".##...#...", ".........."},
     {"..........", ".##.......", ".##.......", ".##.......", ".........."}},
    {"size 0 changes nothing", 3, 0, {".....", ".#...", "....."}, {".....", ".#...", "....."}},
};

TEST(ComponentFilter, HandCasesInEveryPolarityAndBitOrder) {
    for (const HandCase& c : handCases)
        for (int variant = 0; variant < 4; ++variant) {
            SpeckImage image = imageFromArt(c.in, variant & 1, variant & 2);
            ASSERT_EQ(run(image, componentRecord(c.components, c.size)), 0);
            EXPECT_EQ(artOf(image), c.out) << c.what << " (variant " << variant << ")";
        }
}

TEST(ComponentFilter, SizeInUnitsFollowsEachAxisResolution) {
    // 1 mm at 254 x 127 dpi: 10 pixels across, 5 down. A 10 x 5 speck goes, 11 x 5 and 10 x 6 stay.
    struct Case {
        int w, h;
        bool removed;
    } cases[] = {{10, 5, true}, {11, 5, false}, {10, 6, false}, {1, 1, true}};
    for (const Case& c : cases) {
        SpeckImage image = blankImage(20, 10, false, false);
        for (int y = 1; y < 1 + c.h; ++y)
            for (int x = 2; x < 2 + c.w; ++x) setPixel(image, x, y, true);
        ASSERT_EQ(run(image, componentRecord(1, 1, NY_DSPK_MILLIMETRES), 254, 127), 0);
        EXPECT_EQ(pixelIsInk(image, 2, 1), !c.removed) << c.w << " x " << c.h;
    }
}

// Which filter a record asks for: Components replaces the window filter only when Despeckle is 1,
// and only when Length covers it.
TEST(ComponentFilter, RecordBytesChooseTheFilter) {
    std::mt19937 rng(5);
    const SpeckImage original = randomPage(rng, 45, 20, false, false);
    auto result = [&](DespeckleParams record) {
        SpeckImage image = original;
        EXPECT_EQ(run(image, record), 0);
        return image.bytes;
    };
    const auto window = speckModel(original, 0);
    const auto components = componentModel(original, 1, 3, 3);
    ASSERT_NE(window, components);
    DespeckleParams r = componentRecord(1, 3);
    EXPECT_EQ(result(r), components);
    r.SpeckMode = 9; // not used by the component filter
    EXPECT_EQ(result(r), components);
    r = componentRecord(1 | 0xF8, 3); // bits 3 to 7 do nothing without bit 2
    EXPECT_EQ(result(r), components);
    r = componentRecord(NY_DSPK_ALONE, 3); // bit 2 without bit 0 or 1: the window filter
    EXPECT_EQ(result(r), window);
    r = componentRecord(1, 3), r.Despeckle = 0;
    EXPECT_EQ(result(r), original.bytes);
    r = componentRecord(1, 3), r.Length = 25; // neither byte covered: the window of mode 0
    EXPECT_EQ(result(r), window);
    r.Length = 27; // Components covered, SpeckSize not: size 0 changes nothing
    EXPECT_EQ(result(r), original.bytes);
    r = componentRecord(0, 3), r.SpeckMode = 9; // Components 0: mode 9 runs mode 0, as it always has
    EXPECT_EQ(result(r), window);
}

TEST(ComponentFilter, FailuresChangeNothing) {
    std::mt19937 rng(6);
    const SpeckImage original = randomPage(rng, 45, 20, true, true);
    struct Case {
        const char* what;
        DespeckleParams record;
        bool failMemory;
        uint16_t status;
    } cases[] = {
        {"hundredths of an inch without a resolution", componentRecord(3, 2, NY_DSPK_HUNDREDTHS_INCH), false,
         27},
        {"millimetres without a resolution", componentRecord(1, 1, NY_DSPK_MILLIMETRES), false, 27},
        {"no memory for the runs", componentRecord(3, 2), true, StatusNoMemory},
    };
    for (Case& c : cases) {
        c.record.Crop = 1, c.record.Top = 3;
        SpeckImage image = original;
        ImageDescriptor d = describe(image, c.failMemory ? 300 : 0);
        if (c.failMemory) NyPlatformFailAfter(NyFaultHeap, 1);
        EXPECT_EQ(NyDspk32(&d, &c.record), c.status) << c.what;
        NyPlatformFailAfter(NyFaultHeap, 0);
        EXPECT_EQ(image.bytes, original.bytes) << c.what;
    }
    // Pixels need no resolution.
    SpeckImage image = original;
    EXPECT_EQ(run(image, componentRecord(3, 2), 0), 0);
    EXPECT_EQ(image.bytes, componentModel(original, 3, 2, 2));
}

// The device-independent form, top-down and bottom-up: the filter works on the rows in memory and
// the result does not depend on which way up they are.
TEST(ComponentFilter, DibFormEitherWayUp) {
    std::mt19937 rng(8);
    for (int rowsSign : {1, -1}) {
        SpeckImage image = randomPage(rng, 37, 15, false, false);
        image.stride = 8; // a DIB row of 37 pixels: 8 bytes
        image.bytes.resize(8 * 15);
        for (int y = 0; y < 15; ++y)
            for (int x = 37; x < 64; ++x) setPixel(image, x, y, x % 3 == 0); // padding bits
        const auto expected = componentModel(image, 3, 3, 3);
        struct {
            NyBitmapInfoHeader h;
            NyRgbQuad table[2];
        } dib{};
        dib.h = {40, 37, 15 * rowsSign, 1, 1, 0, 0, 0, 0, 0, 0};
        dib.table[0] = {255, 255, 255, 0}; // index 0 white: a set bit is ink
        ImageDescriptor d{};
        d.Pixels = image.bytes.data();
        d.XResolution = NY_QUIET;
        const DespeckleParams record = componentRecord(3, 3);
        ASSERT_EQ(NyDspkDIB32(&d, &record, &dib.h), 0);
        EXPECT_EQ(image.bytes, expected) << "rows sign " << rowsSign;
    }
}

} // namespace
