// Placement and transfer against the plain model: a scripted text service renders a known pattern,
// and the module must write exactly the pattern's text and cell pixels at (x, y), and nothing
// outside the box, the image or the pixel buffer, for every depth, mode, bit order and position.
#include <gtest/gtest.h>

#include <cstring>

#include "stamp/driver.h"
#include "stamp/transfer.h"
#include "tests/stamp/stamp_support.h"

using namespace ny;
using namespace ny::test;

namespace {

struct Placement {
    int x, y, width, height;
};

// Boxes inside the image and across each of its edges, at odd and even x and every bit position.
std::vector<Placement> placements(int imageWidth, int imageHeight) {
    std::vector<Placement> out;
    for (int w : {1, 3, 8, 9, 23, 70})
        for (int x : {-17, -8, -3, 0, 1, 2, 5, 7, 8, 13, imageWidth - 9, imageWidth - 1, imageWidth + 2})
            for (int y : {-4, 0, 3, imageHeight - 2}) out.push_back({x, y, w, w % 2 ? 4 : 7});
    return out;
}

// Compares the whole buffer, guards included, and names the first difference.
::testing::AssertionResult sameMemory(const Picture& actual, const Picture& expected) {
    for (std::size_t i = 0; i < actual.memory.size(); ++i)
        if (actual.memory[i] != expected.memory[i]) {
            const long offset = long(i) - long(Picture::Guard);
            return ::testing::AssertionFailure()
                   << "byte " << offset << " (row " << (offset >= 0 ? offset / actual.stride : -1) << ") is "
                   << int(actual.memory[i]) << ", expected " << int(expected.memory[i]);
        }
    return ::testing::AssertionSuccess();
}

class PlacementTest : public ::testing::Test {
  protected:
    ScriptedText text;
    std::mt19937 rng{11};
};

TEST_F(PlacementTest, DescriptorFormWritesThePatternInBothBitOrdersAndPolarities) {
    for (const bool lsbFirst : {false, true})
        for (const bool paperIsOne : {false, true})
            for (const bool transparent : {false, true})
                for (const Placement& p : placements(45, 9)) {
                    Picture picture(1, 45, 9, 9); // a row of 6 bytes of pixels and 3 of padding
                    picture.lsbFirst = lsbFirst;
                    picture.randomise(rng);
                    Picture expected = picture;
                    text.width = p.width, text.height = p.height;
                    text.pattern = randomPattern(uint32_t(p.x * 31 + p.y));
                    ImageDescriptor image{};
                    image.Width = 45, image.Height = 9, image.BytesPerRow = 9, image.Planes = 1,
                    image.BitsPerPixel = 1;
                    image.Pixels = picture.pixels(), image.XResolution = 300, image.LsbFirst = lsbFirst;
                    image.PaperIsOne = paperIsOne;
                    StampParams record = stampRecord(NY_STAMP_DRAW);
                    record.TextLeft = p.x, record.TextTop = p.y;
                    record.Style = transparent ? NY_STAMP_TRANSPARENT : 0;
                    frame::Call call;
                    plainCall(call, image, &record);
                    ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
                    // Black text: ink is the black pixel value, 0 when a set bit is paper.
                    stampModel(expected, p.x, p.y, p.width, p.height, text.pattern, paperIsOne ? 0 : 1, 0,
                               false);
                    ASSERT_TRUE(sameMemory(picture, expected))
                        << "lsbFirst " << lsbFirst << " paperIsOne " << paperIsOne << " transparent "
                        << transparent << " box " << p.x << "," << p.y << " " << p.width << "x" << p.height;
                }
}

// A palette whose entries are all different, and the colours of two of them.
void paletteOf(DibHeader& dib, int entries) {
    for (int i = 0; i < entries; ++i)
        dib.table[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 1), 0};
}
uint32_t colourOfEntry(const DibHeader& dib, int i) {
    const NyRgbQuad& q = dib.table[i];
    return q.Red | q.Green << 8 | uint32_t(q.Blue) << 16;
}

TEST_F(PlacementTest, DibFormWritesThePatternAtEveryDepthAndInBothRowOrders) {
    const uint32_t textColour = 0x00336699, backColour = 0x00CCBBAA;
    for (const int bits : {1, 4, 8, 16, 24, 32})
        for (const bool bottomUp : {false, true})
            for (const bool transparent : {false, true})
                for (const Placement& p : placements(29, 7)) {
                    DibHeader dib(bits, 29, bottomUp ? 7 : -7);
                    uint32_t ink = 0, paper = 0, textC = textColour, backC = backColour;
                    if (bits == 1) {
                        // Black text on white whatever the colours say; index 1 is black here.
                        dib.table[0] = {255, 255, 255, 0}, dib.table[1] = {0, 0, 0, 0};
                        ink = 1;
                    } else if (bits <= 8) {
                        paletteOf(dib, 1 << bits);
                        const int inkIndex = (1 << bits) - 1, paperIndex = 3;
                        textC = colourOfEntry(dib, inkIndex), backC = colourOfEntry(dib, paperIndex);
                        ink = uint32_t(inkIndex), paper = uint32_t(paperIndex);
                    } else if (bits == 16) {
                        ink = 0x13 << 10 | 0x0C << 5 | 0x06; // red 0x99 >> 3, green 0x66 >> 3, blue 0x33 >> 3
                        paper = 0x15 << 10 | 0x17 << 5 | 0x19;
                    } else {
                        ink = 0x996633, paper = 0xAABBCC; // red, green, blue from the top
                    }
                    Picture picture(bits, 29, 7);
                    picture.bottomUp = bottomUp;
                    picture.randomise(rng);
                    Picture expected = picture;
                    text.width = p.width, text.height = p.height;
                    text.pattern = randomPattern(uint32_t(p.x * 17 + p.y + bits));
                    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_USE_COLORS);
                    record.TextLeft = p.x, record.TextTop = p.y;
                    record.TextColor = textC, record.BackColor = backC;
                    record.Style = transparent ? NY_STAMP_TRANSPARENT : 0;
                    frame::Call call;
                    dibCall(call, &dib.header, picture.pixels(), &record, 300);
                    ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
                    stampModel(expected, p.x, p.y, p.width, p.height, text.pattern, ink, paper, transparent);
                    ASSERT_TRUE(sameMemory(picture, expected))
                        << bits << " bits, bottomUp " << bottomUp << " transparent " << transparent << " box "
                        << p.x << "," << p.y << " " << p.width << "x" << p.height;
                }
}

// The nibble order that only a caller of the routines themselves can ask for.
TEST_F(PlacementTest, FourBitRoutinesHonourTheNibbleOrder) {
    for (const bool lsbFirst : {false, true})
        for (const bool transparent : {false, true})
            for (int x = 0; x < 5; ++x)
                for (int count = 1; count < 12; ++count) {
                    Picture picture(4, 20, 1);
                    picture.lsbFirst = lsbFirst;
                    picture.randomise(rng);
                    Picture expected = picture;
                    const Pattern pattern = randomPattern(uint32_t(x * 100 + count));
                    uint8_t working[4] = {};
                    for (int i = 0; i < count; ++i)
                        if (!pattern(i, 0)) working[(i + 1) / 8] |= uint8_t(0x80 >> (i + 1) % 8);
                    stamp::transferFor(4, transparent, lsbFirst)(working, 1, picture.row(0), x, count, 0xA,
                                                                 0x5);
                    stampModel(expected, x, 0, count, 1, pattern, 0xA, 0x5, transparent);
                    ASSERT_TRUE(sameMemory(picture, expected))
                        << lsbFirst << transparent << " x " << x << " n " << count;
                }
}

// The pixel formats: red text and blue cells on one-pixel pictures of each direct depth.
TEST_F(PlacementTest, DirectColourPixelsKeepTheirByteOrder) {
    struct Case {
        int bits;
        uint32_t compression;
        uint32_t masks[3];
        std::vector<uint8_t> text, cell;
    } cases[] = {
        {24, 0, {}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00}},
        {32, 0, {}, {0x00, 0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00, 0x00}},
        {16, 0, {}, {0x00, 0x7C}, {0x1F, 0x00}},                       // 5-5-5
        {16, 3, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8}, {0x1F, 0x00}}, // 5-6-5
        {32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, {0xFF, 0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        DibHeader dib(c.bits, 2, -1, c.compression);
        std::memcpy(dib.masks(), c.masks, sizeof c.masks);
        Picture picture(c.bits, 2, 1);
        text.width = 2, text.height = 1;
        text.pattern = [](int i, int) { return i == 0; };
        StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_USE_COLORS);
        record.TextColor = 0x000000FF, record.BackColor = 0x00FF0000;
        frame::Call call;
        dibCall(call, &dib.header, picture.pixels(), &record, 300);
        ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
        const std::size_t n = std::size_t(c.bits / 8);
        EXPECT_EQ(std::vector<uint8_t>(picture.pixels(), picture.pixels() + n), c.text)
            << c.bits << "/" << c.compression;
        EXPECT_EQ(std::vector<uint8_t>(picture.pixels() + n, picture.pixels() + 2 * n), c.cell)
            << c.bits << "/" << c.compression;
    }
}

// x = 13 on a 1-bit image: the working bitmap holds the box from bit 5, the image from bit 2 of byte 1.
TEST_F(PlacementTest, OneBitBoxStartsInsideItsByte) {
    Picture picture(1, 32, 1);
    std::fill(picture.memory.begin(), picture.memory.end(), 0);
    text.width = 3, text.height = 1;
    ImageDescriptor image{};
    image.Width = 32, image.Height = 1, image.BytesPerRow = 4, image.Planes = 1, image.BitsPerPixel = 1;
    image.Pixels = picture.pixels(), image.XResolution = 300, image.PaperIsOne = 1;
    StampParams record = stampRecord(NY_STAMP_DRAW);
    record.TextLeft = 13;
    text.pattern = [](int i, int) { return i != 1; }; // text, cell, text
    frame::Call call;
    plainCall(call, image, &record);
    ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
    // Pixels 13, 14, 15 are bits 2, 1, 0 of byte 1: black (0), white (1), black (0); the rest stays 0.
    EXPECT_EQ(picture.pixels()[0], 0x00);
    EXPECT_EQ(picture.pixels()[1], 0x02);
    EXPECT_EQ(picture.pixels()[2], 0x00);
    // LsbFirst above 1 is most significant first too; 1 puts pixel 13 in bit 5.
    for (const uint8_t order : {2, 1}) {
        std::fill(picture.memory.begin(), picture.memory.end(), 0);
        image.LsbFirst = order;
        frame::Call again;
        plainCall(again, image, &record);
        ASSERT_EQ(stamp::stampPixels(again, text), StatusOk);
        EXPECT_EQ(picture.pixels()[1], order == 1 ? 0x40 : 0x02) << "LsbFirst " << int(order);
    }
}

} // namespace
