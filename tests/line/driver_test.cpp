// The NyLine32 driver and its exports: the record (defaults, short records), what a call does to
// the pixels when no pass changes anything, the passes it runs, refused images, and memory
// failures that must leave the image untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "line/driver.h"
#include "line/settings.h"
#include "nyvorn/line.h"
#include "nyvorn/platform.h"
#include "tests/support/files.h"
#include "tests/support/images.h"

namespace {

using ny::line::PassReport;
using ny::line::Settings;
using ny::test::BitImage;

LineParams defaults() {
    LineParams p;
    EXPECT_EQ(NyLineInit32(&p, sizeof p), 0);
    return p;
}

// The image as it must come out of a call that removes nothing: pixels within the width kept,
// padding bits of the last used byte paper, padding bytes untouched.
BitImage unchangedButPadding(const BitImage& in) {
    BitImage out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = in.width; x < (in.width + 7) / 8 * 8; ++x) out.setInk(x, y, false);
    return out;
}

TEST(LineRecord, InitialiserAndVersion) {
    EXPECT_EQ(NyLineGetVersion32(), 65566u);
    const std::uint8_t expected[32] = {0x20, 0,    0, 0, 0x50, 0,    0, 0, 0x50, 0, 0,    0, 0, 1, 0, 0, 0, 0,
                                       0x20, 0x41, 0, 0, 0x80, 0x3F, 3, 0, 0,    0, 0x20, 0, 0, 0};
    LineParams p;
    std::memset(&p, 0xAA, sizeof p);
    EXPECT_EQ(NyLineInit32(&p, 100), 0);
    EXPECT_EQ(std::memcmp(&p, expected, 32), 0);
    std::memset(&p, 0xAA, sizeof p);
    EXPECT_EQ(NyLineInit32(&p, 12), 0);
    EXPECT_EQ(p.Length, 12u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<std::uint8_t*>(&p) + 4, expected + 4, 8), 0);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&p)[12], 0xAA) << "nothing beyond the length";
    EXPECT_EQ(NyLineInit32(&p, 0), 0);
    EXPECT_EQ(p.Length, 0u);
    EXPECT_EQ(NyLineInit32(nullptr, 32), 10);
}

// Each field is read only when Length covers it; short records take the initialiser's defaults
// below offset 20 and the short-record values from 20 on.
TEST(LineRecord, ShortRecords) {
    LineParams full;
    full.MinHorizontalLength = 0x10064; // only the low 16 bits count: 100
    full.MinVerticalLength = 0x20065;   // 101
    full.LongLineDirections = 1;
    full.KeepStrokes = 0;
    full.MaxThickness = 9;
    full.Options = 0;
    full.LongLineRatio = 7.5f;
    full.FragmentRatio = 2.5f;
    full.Passes = 0xFD;          // other bits ignored: fragment pass only
    full.MinRunLength = 0x30021; // 33
    struct Case {
        std::uint32_t length;
        Settings expected;
    } cases[] = {
        {0, {80, 80, 3, true, 10.0f, 10.0f, 2, 5}},        {4, {80, 80, 3, true, 10.0f, 10.0f, 2, 5}},
        {7, {80, 80, 3, true, 10.0f, 10.0f, 2, 5}},        {8, {100, 80, 3, true, 10.0f, 10.0f, 2, 5}},
        {12, {100, 101, 3, true, 10.0f, 10.0f, 2, 5}},     {13, {100, 101, 1, true, 10.0f, 10.0f, 2, 5}},
        {14, {100, 101, 1, false, 10.0f, 10.0f, 2, 5}},    {15, {100, 101, 1, false, 10.0f, 10.0f, 2, 5, 9}},
        {19, {100, 101, 1, false, 10.0f, 10.0f, 2, 5, 9}}, {20, {100, 101, 1, false, 7.5f, 7.5f, 2, 5, 9}},
        {23, {100, 101, 1, false, 7.5f, 7.5f, 2, 5, 9}},   {24, {100, 101, 1, false, 7.5f, 2.5f, 2, 5, 9}},
        {28, {100, 101, 1, false, 7.5f, 2.5f, 1, 5, 9}},   {31, {100, 101, 1, false, 7.5f, 2.5f, 1, 5, 9}},
        {32, {100, 101, 1, false, 7.5f, 2.5f, 1, 33, 9}},  {1000, {100, 101, 1, false, 7.5f, 2.5f, 1, 33, 9}},
    };
    for (const Case& c : cases) {
        LineParams p = full;
        p.Length = c.length;
        const Settings s = ny::line::readSettings(&p);
        const Settings& e = c.expected;
        EXPECT_EQ(s.minHorizontalLength, e.minHorizontalLength) << "Length " << c.length;
        EXPECT_EQ(s.minVerticalLength, e.minVerticalLength) << "Length " << c.length;
        EXPECT_EQ(s.directions, e.directions) << "Length " << c.length;
        EXPECT_EQ(s.keepStrokes, e.keepStrokes) << "Length " << c.length;
        EXPECT_EQ(s.longLineRatio, e.longLineRatio) << "Length " << c.length;
        EXPECT_EQ(s.fragmentRatio, e.fragmentRatio) << "Length " << c.length;
        EXPECT_EQ(s.passes, e.passes) << "Length " << c.length;
        EXPECT_EQ(s.minRunLength, e.minRunLength) << "Length " << c.length;
        EXPECT_EQ(s.maxThickness, e.maxThickness) << "Length " << c.length;
    }
    // A record that ends at its Length: nothing beyond it is read (the sanitizer build checks this).
    for (std::uint32_t length : {4u, 8u, 13u, 20u, 24u}) {
        std::vector<std::uint8_t> bytes(length);
        std::memcpy(bytes.data(), &full, length);
        std::memcpy(bytes.data(), &length, 4);
        EXPECT_EQ(ny::line::readSettings(bytes.data()).passes, length >= 28 ? 1u : 2u);
    }
}

TEST(LineDriver, RunsThePassesTheRecordAsksFor) {
    std::mt19937 rng(3);
    BitImage image = ny::test::randomImage(rng, 50, 20, 0.3, true, false);
    LineParams p = defaults();
    struct Case {
        std::uint32_t length, passes;
        bool fragment, longLine;
    } cases[] = {{32, 3, true, true},   {32, 1, true, false},  {32, 2, false, true},
                 {32, 0, false, false}, {32, 4, false, false}, {20, 1, false, true},
                 {20, 0, false, true},  {24, 1, false, true},  {28, 1, true, false}};
    for (const Case& c : cases) {
        p.Length = c.length;
        p.Passes = c.passes;
        PassReport report;
        EXPECT_EQ(ny::line::removeLines(image.descriptor(), &p, &report), 0u);
        EXPECT_EQ(report.fragmentRan, c.fragment) << "Length " << c.length << " Passes " << c.passes;
        EXPECT_EQ(report.longLineRan, c.longLine) << "Length " << c.length << " Passes " << c.passes;
    }
}

// With no pass the image is still turned into lists and rendered back, and the long-line pass
// with KeepTouching, which draws only the rows it cut, leaves the others alike: every format,
// narrow and wide images, padding bytes behind the rows.
TEST(LineDriver, RowsWithoutLinesComeBackUnchanged) {
    std::mt19937 rng(11);
    for (const std::uint32_t passes : {0u, NY_LINE_LONG_LINE_PASS}) {
        LineParams p = defaults();
        p.Passes = passes;
        p.Options = passes ? NY_LINE_KEEP_TOUCHING : 0;
        for (int width : {1, 5, 7, 8, 9, 31, 33, 200, 2480}) {
            for (int format = 0; format < 4; ++format) {
                const bool paperIsOne = format & 1, lsbFirst = format & 2;
                BitImage image = ny::test::randomImage(rng, width, 13, 0.4, paperIsOne, lsbFirst);
                const BitImage expected = unchangedButPadding(image);
                ImageDescriptor d = image.descriptor();
                ASSERT_EQ(NyLine32(&d, &p), 0);
                EXPECT_EQ(image.bytes, expected.bytes)
                    << "passes " << passes << " width " << width << " format " << format;
            }
        }
    }
}

TEST(LineDriver, ComplementedImageGivesComplementedResult) {
    std::mt19937 rng(8);
    BitImage ink1 = ny::test::randomImage(rng, 301, 120, 0.2, false, false);
    // A few rules, so that the passes (once they remove anything) have work.
    for (int x = 10; x < 290; ++x) ink1.setInk(x, 50), ink1.setInk(x, 51);
    for (int y = 5; y < 115; ++y) ink1.setInk(150, y), ink1.setInk(151, y);
    BitImage paper1 = ink1;
    paper1.paperIsOne = true;
    for (auto& b : paper1.bytes) b = std::uint8_t(~b);
    LineParams p = defaults();
    ImageDescriptor a = ink1.descriptor(), b = paper1.descriptor();
    ASSERT_EQ(NyLine32(&a, &p), 0);
    ASSERT_EQ(NyLine32(&b, &p), 0);
    for (int y = 0; y < ink1.height; ++y)
        for (int x = 0; x < ink1.width; ++x) ASSERT_EQ(ink1.ink(x, y), paper1.ink(x, y)) << x << ", " << y;
}

// Images that have nothing to process come back as they were; sides beyond 32 767 are refused;
// missing arguments get the frame's statuses.
TEST(LineDriver, RefusedAndEmptyImagesAreUntouched) {
    LineParams p = defaults();
    struct Case {
        int width, height;
        std::uint16_t status;
    } cases[] = {{0, 10, 0},
                 {10, 0, 0},
                 {-8, 10, 0},
                 {8, -3, 0},
                 {32768, 2, StatusLineTooLarge},
                 {16, 32768, StatusLineTooLarge},
                 {70000, 1, StatusLineTooLarge}};
    std::mt19937 rng(1);
    for (const Case& c : cases) {
        BitImage image = ny::test::randomImage(rng, 16, 8, 0.5, false, false);
        std::vector<std::uint8_t> big(std::size_t(32768) * 4 + 16);
        for (auto& v : big) v = std::uint8_t(rng());
        const auto before = big;
        ImageDescriptor d = image.descriptor();
        d.Width = c.width;
        d.Height = c.height;
        d.BytesPerRow = 4;
        d.Pixels = big.data();
        EXPECT_EQ(NyLine32(&d, &p), c.status) << c.width << " x " << c.height;
        EXPECT_EQ(big, before);
    }
    BitImage image(16, 4);
    ImageDescriptor d = image.descriptor();
    EXPECT_EQ(NyLine32(nullptr, &p), 20);
    EXPECT_EQ(NyLine32(&d, nullptr), 10);
    d.Pixels = nullptr;
    EXPECT_EQ(NyLine32(&d, &p), 20) << "neither pixels nor a handle";
    d = image.descriptor();
    d.BitsPerPixel = 8;
    EXPECT_EQ(NyLine32(&d, &p), 25);
    // Rows shorter than the width needs would be read past their end (and written overlapping).
    for (int bytesPerRow : {-4, 0, 1}) {
        BitImage wide = ny::test::randomImage(rng, 200, 6, 0.5, false, false);
        const auto before = wide.bytes;
        d = wide.descriptor();
        d.BytesPerRow = bytesPerRow;
        EXPECT_EQ(NyLine32(&d, &p), StatusLineBadBytesPerRow) << "BytesPerRow " << bytesPerRow;
        EXPECT_EQ(wide.bytes, before);
    }
}

TEST(LineDriver, EntryFormsRenderBack) {
    std::mt19937 rng(4);
    LineParams p = defaults();
    p.Passes = 0;
#ifndef _WIN32 // bitmaps made by the Linux platform's host interface
    // Bitmap form: a device-dependent bitmap stores paper as 1.
    BitImage picture = ny::test::randomImage(rng, 100, 30, 0.3, true, false);
    std::vector<std::uint8_t> rows16; // the bitmap's rows are padded to 16 bits
    for (int y = 0; y < picture.height; ++y) rows16.insert(rows16.end(), picture.row(y), picture.row(y) + 14);
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(100, 30, 1, 1, rows16.data());
    ASSERT_NE(bitmap, nullptr);
    ImageDescriptor d{};
    d.XResolution = 300 | NY_QUIET;
    EXPECT_EQ(NyLineBitmap32(&d, &p, bitmap), 0);
    std::vector<std::uint8_t> out(rows16.size());
    EXPECT_EQ(NyPlatformBitmapGetBits(bitmap, long(out.size()), out.data()), long(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 14 == 12 ? (rows16[i] | 0x0F) : rows16[i])
            << "byte " << i; // padding bits paper
    NyPlatformBitmapDelete(bitmap);
#endif

    // DIB form with a white-first colour table: a set bit is ink.
    struct {
        NyBitmapInfoHeader header;
        NyRgbQuad colours[2];
    } dib{{40, 100, -30, 1, 1, 0, 0, 0, 0, 2, 0}, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    BitImage inkOne = ny::test::randomImage(rng, 100, 30, 0.3, false, false);
    const BitImage expected = unchangedButPadding(inkOne);
    ImageDescriptor caller{};
    caller.Pixels = inkOne.bytes.data();
    caller.XResolution = 300 | NY_QUIET;
    EXPECT_EQ(NyLineDIB32(&caller, &p, &dib.header), 0);
    EXPECT_EQ(inkOne.bytes, expected.bytes);
}

// A pool request that fails is reported, and the call returns StatusNoMemory with every pixel as
// it was and every block released: at the first chunk, and at a later one while the lists grow.
TEST(LineDriver, MemoryFailureLeavesThePixelsUntouched) {
#ifdef _WIN32
    GTEST_SKIP() << "scripted failures exist in the Linux platform only";
#else
    std::mt19937 rng(6);
    BitImage image = ny::test::randomImage(rng, 1500, 1000, 0.5, false, false); // lists need three chunks
    const auto before = image.bytes;
    LineParams p = defaults();
    for (long n : {1L, 2L, 3L}) {
        ny::test::BoxRecorder boxes;
        const long blocks = NyPlatformMemBlockCount();
        NyPlatformFailAfter(NyFaultMemAlloc, n);
        ImageDescriptor d = image.descriptor();
        EXPECT_EQ(NyLine32(&d, &p), StatusNoMemory) << "allocation " << n;
        NyPlatformFailAfter(NyFaultMemAlloc, 0);
        EXPECT_EQ(image.bytes, before);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find("GlobalAlloc failed in Memory at line"), std::string::npos);
        EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    }
    ImageDescriptor d = image.descriptor();
    EXPECT_EQ(NyLine32(&d, &p), 0) << "the next call starts afresh";
#endif
}

} // namespace
