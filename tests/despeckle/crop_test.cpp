// Crop: margins converted by truncation, the right margin counted with the padding bits, whole
// images cleared, the rows counted from the first row in memory, and the failure that changes
// nothing.
#include <gtest/gtest.h>

#include <random>

#include "despeckle/crop.h"
#include "tests/despeckle/helpers.h"

using namespace ny::test;

namespace {

struct Margins {
    uint32_t top = 0, left = 0, right = 0, bottom = 0;
    uint8_t units = NY_DSPK_PIXELS;
};

DespeckleParams cropRecord(const Margins& m) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Crop = 1;
    record.Units = m.units;
    record.Top = m.top, record.Left = m.left, record.Right = m.right, record.Bottom = m.bottom;
    return record;
}

SpeckImage inkImage(int width, int rows, bool paperIsOne = false, bool lsbFirst = false,
                    int extraStride = 3) {
    SpeckImage image = blankImage(width, rows, paperIsOne, lsbFirst, extraStride, 0x5A);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < (width + 7) / 8 * 8; ++x) setPixel(image, x, y, true);
    return image;
}

uint16_t crop(SpeckImage& image, const Margins& m, uint32_t xResolution = 300, uint32_t yResolution = 0) {
    ImageDescriptor d = describe(image, xResolution);
    d.YResolution = yResolution;
    const DespeckleParams record = cropRecord(m);
    return NyDspk32(&d, &record);
}

// The image after clearing margins given in pixels, pixel by pixel.
std::vector<uint8_t> cropModel(const SpeckImage& in, const Margins& m) {
    SpeckImage out = in;
    const int rows = in.workRows, rowBits = (in.width + 7) / 8 * 8;
    const bool whole =
        uint64_t(rows) <= uint64_t(m.top) + m.bottom || uint64_t(in.width) <= uint64_t(m.left) + m.right;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < rowBits; ++x) {
            const bool cleared = whole || y < int64_t(m.top) || y >= rows - int64_t(m.bottom) ||
                                 x < int64_t(m.left) || (m.right > 0 && x >= in.width - int64_t(m.right));
            if (cleared) setPixel(out, x, y, false);
        }
    return out.bytes;
}

TEST(Crop, MatchesThePixelModelForMarginsInPixels) {
    std::mt19937 rng(7);
    for (int i = 0; i < 600; ++i) {
        const int width = 1 + int(rng() % 70), rows = 1 + int(rng() % 12);
        SpeckImage image = blankImage(width, rows, i % 2, i / 2 % 2, int(rng() % 4), uint8_t(rng()));
        for (auto& b : image.bytes) b = uint8_t(rng());
        Margins m;
        auto pick = [&](int limit) { return rng() % 3 == 0 ? 0u : uint32_t(rng() % (limit + 2)); };
        m.top = pick(rows / 2), m.bottom = pick(rows / 2), m.left = pick(width / 2),
        m.right = pick(width / 2);
        const auto expected = cropModel(image, m);
        ASSERT_EQ(crop(image, m), 0);
        ASSERT_EQ(image.bytes, expected)
            << "case " << i << ": width " << width << " rows " << rows << " margins " << m.top << " "
            << m.left << " " << m.right << " " << m.bottom;
    }
}

TEST(Crop, ConvertsUnitsByTruncation) {
    struct Case {
        const char* what;
        Margins margins;
        uint32_t xResolution, yResolution;
        uint32_t clearedColumns, clearedRows; // at the left, at the top
    } cases[] = {
        {"hundredths of an inch", {0, 50, 0, 0, NY_DSPK_HUNDREDTHS_INCH}, 300, 0, 150, 0},
        {"millimetres, 78.7 truncated", {0, 10, 0, 0, NY_DSPK_MILLIMETRES}, 200, 0, 78, 0},
        {"vertical falls back to the horizontal resolution",
         {100, 0, 0, 0, NY_DSPK_HUNDREDTHS_INCH},
         200,
         0,
         0,
         200},
        {"vertical resolution of its own", {100, 0, 0, 0, NY_DSPK_HUNDREDTHS_INCH}, 200, 150, 0, 150},
        {"pixels", {3, 5, 0, 0, NY_DSPK_PIXELS}, 300, 0, 5, 3},
        {"an unknown unit is pixels", {3, 5, 0, 0, 7}, 0, 0, 5, 3},
    };
    for (const Case& c : cases) {
        SpeckImage image = inkImage(400, 260);
        ASSERT_EQ(crop(image, c.margins, c.xResolution, c.yResolution), 0) << c.what;
        int columns = 0, rows = 0;
        while (columns < image.width && !pixelIsInk(image, columns, 255)) ++columns;
        while (rows < image.workRows && !pixelIsInk(image, 399, rows)) ++rows;
        EXPECT_EQ(columns, int(c.clearedColumns)) << c.what;
        EXPECT_EQ(rows, int(c.clearedRows)) << c.what;
    }
    // Exact in 64 bits where margin * resolution * 10 would not fit.
    EXPECT_EQ(ny::despeckle::marginToPixels(4000000000u, 2, 1000000000u), 157480314960629921ull);
    EXPECT_EQ(ny::despeckle::marginToPixels(4000000000u, 1, 4000000000u), 160000000000000000ull);
}

TEST(Crop, RightMarginIncludesThePaddingBits) {
    for (bool lsbFirst : {false, true}) {
        // Width 100: 13 bytes, 4 bits beyond the width.
        SpeckImage image = inkImage(100, 3, false, lsbFirst);
        ASSERT_EQ(crop(image, {0, 0, 3, 0}), 0);
        uint8_t* row = image.bytes.data() + image.stride;
        EXPECT_EQ(row[11], 0xFF);
        EXPECT_EQ(row[12], lsbFirst ? 0x01 : 0x80) << "only pixel 96 keeps its ink";
        EXPECT_EQ(row[13], 0x5A) << "the stride's other bytes are not touched";

        image = inkImage(100, 3, false, lsbFirst);
        ASSERT_EQ(crop(image, {0, 0, 5, 0}), 0);
        row = image.bytes.data() + image.stride;
        EXPECT_EQ(row[12], 0x00);
        EXPECT_EQ(row[11], lsbFirst ? 0x7F : 0xFE) << "pixel 95 cleared";
    }
    // Paper as a set bit: the first three pixels of the row are set, the rest kept.
    SpeckImage image = inkImage(16, 3, true, false);
    ASSERT_EQ(crop(image, {0, 3, 0, 0}), 0);
    EXPECT_EQ(image.bytes[image.stride], 0xE0);
}

TEST(Crop, MarginsThatMeetClearTheWholeImage) {
    struct Case {
        Margins margins;
        bool whole;
    } cases[] = {
        {{50, 0, 0, 50}, true},  {{50, 0, 0, 49}, false},        {{0, 60, 40, 0}, true},
        {{0, 60, 39, 0}, false}, {{0xFFFFFFFFu, 0, 0, 1}, true}, {{0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}, true},
    };
    for (const Case& c : cases) {
        SpeckImage image = inkImage(100, 100);
        const auto expected = cropModel(image, c.margins);
        ASSERT_EQ(crop(image, c.margins), 0);
        EXPECT_EQ(image.bytes, expected);
        EXPECT_EQ(artOf(image) == artOf(blankImage(100, 100, false, false)), c.whole);
    }
}

TEST(Crop, MissingResolutionChangesNothing) {
    std::mt19937 rng(3);
    for (uint8_t units : {NY_DSPK_HUNDREDTHS_INCH, NY_DSPK_MILLIMETRES}) {
        SpeckImage image = blankImage(40, 12, false, false);
        for (auto& b : image.bytes) b = uint8_t(rng());
        const auto before = image.bytes;
        ImageDescriptor d = describe(image, 0);
        d.YResolution = 300; // only the horizontal resolution counts
        DespeckleParams record = cropRecord({2, 2, 2, 2, units});
        record.Despeckle = 1; // the speck filter does not run after a failed crop
        EXPECT_EQ(NyDspk32(&d, &record), StatusDspkNoResolution);
        EXPECT_EQ(image.bytes, before);
    }
    SpeckImage image = inkImage(40, 12);
    EXPECT_EQ(crop(image, {2, 2, 2, 2, NY_DSPK_PIXELS}, 0), 0);
    EXPECT_FALSE(pixelIsInk(image, 1, 5));
}

TEST(Crop, BottomUpPictureLosesItsBottomRowsToTop) {
    // A bottom-up DIB: the first row in memory is the bottom row of the picture.
    SpeckImage image = inkImage(32, 6, false, false, 0); // rows padded to 32 bits, as the DIB form has them
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad table[2];
    } dib{};
    dib.h = {40, 32, 6, 1, 1, 0, 0, 0, 0, 0, 0};
    dib.table[0] = {255, 255, 255, 0}; // index 0 white: a set bit is ink
    ImageDescriptor d{};
    d.Pixels = image.bytes.data();
    d.XResolution = 300 | NY_QUIET;
    const DespeckleParams record = cropRecord({2, 0, 0, 0});
    ASSERT_EQ(NyDspkDIB32(&d, &record, &dib.h), 0);
    EXPECT_EQ(artOf(image),
              (std::vector<std::string>{std::string(32, '.'), std::string(32, '.'), std::string(32, '#'),
                                        std::string(32, '#'), std::string(32, '#'), std::string(32, '#')}));
}

} // namespace
