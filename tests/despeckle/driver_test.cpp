// The exports of NyDspk32: version, initialiser, the driver's checks in their order, the record's
// normalisation, the rows worked on, and the three entry forms.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "nyvorn/platform.h"
#include "tests/despeckle/helpers.h"
#include "tests/support/files.h"

using namespace ny::test;

namespace {

SpeckImage noisyImage(uint32_t seed, int width = 29, int rows = 9) {
    std::mt19937 rng(seed);
    SpeckImage image = blankImage(width, rows, seed % 2, false);
    for (auto& b : image.bytes) b = uint8_t(rng() & rng()); // about a quarter of the bits set
    return image;
}

TEST(DespeckleExports, VersionAndInitialiser) {
    EXPECT_EQ(NyDspkGetVersion32(), 0x0002001Eu);
    const uint8_t defaults[28] = {28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,  0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0};
    for (uint32_t length : {0u, 10u, 22u, 28u, 1000u}) {
        uint8_t record[28];
        std::memset(record, 0xAA, sizeof record);
        ASSERT_EQ(NyDspkInit32(reinterpret_cast<DespeckleParams*>(record), length), 0);
        const uint32_t n = std::min(length, 28u);
        uint32_t stored;
        std::memcpy(&stored, record, 4);
        EXPECT_EQ(stored, n);
        for (uint32_t i = 4; i < 28; ++i) EXPECT_EQ(record[i], i < n ? defaults[i] : 0xAA) << "byte " << i;
    }
    EXPECT_EQ(NyDspkInit32(nullptr, 28), StatusNoParameters);
}

TEST(DespeckleExports, DefaultRecordChangesNothing) {
    SpeckImage image = noisyImage(1);
    const auto before = image.bytes;
    ImageDescriptor d = describe(image);
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    EXPECT_EQ(NyDspk32(&d, &record), 0);
    EXPECT_EQ(image.bytes, before);
}

TEST(DespeckleExports, ChecksInTheDriversOrderAndChangeNothing) {
    struct Case {
        const char* what;
        void (*edit)(ImageDescriptor&);
        uint16_t status;
    } cases[] = {
        {"width 0", [](ImageDescriptor& d) { d.Width = 0; }, 21},
        {"negative width", [](ImageDescriptor& d) { d.Width = -8; }, 21},
        {"bytes per row 0", [](ImageDescriptor& d) { d.BytesPerRow = 0; }, 23},
        {"negative bytes per row", [](ImageDescriptor& d) { d.BytesPerRow = -4; }, 23},
        {"wider than the stride", [](ImageDescriptor& d) { d.Width = 8 * d.BytesPerRow + 1; }, 21},
        {"rows 0", [](ImageDescriptor& d) { d.Rows = 0; }, 22},
        {"rows above 2^31 - 1", [](ImageDescriptor& d) { d.Rows = 0x80000000u; }, 22},
        {"negative height", [](ImageDescriptor& d) { d.Height = -1; }, 22},
        {"two planes", [](ImageDescriptor& d) { d.Planes = 2; }, 26},
        {"two planes of 8 bits", [](ImageDescriptor& d) { d.Planes = 2, d.BitsPerPixel = 8; }, 26},
        {"8 bits", [](ImageDescriptor& d) { d.BitsPerPixel = 8; }, 25},
        {"no pixels and no handle", [](ImageDescriptor& d) { d.Pixels = nullptr; }, 24},
        {"sizes before planes", [](ImageDescriptor& d) { d.Width = 0, d.Planes = 2; }, 21},
        {"width before bytes per row", [](ImageDescriptor& d) { d.Width = 0, d.BytesPerRow = 0; }, 21},
        {"rows before depth", [](ImageDescriptor& d) { d.Rows = 0, d.BitsPerPixel = 8; }, 22},
        {"depth before the pixel address", [](ImageDescriptor& d) { d.BitsPerPixel = 4, d.Pixels = nullptr; },
         25},
    };
    for (const Case& c : cases) {
        SpeckImage image = noisyImage(2);
        const auto before = image.bytes;
        ImageDescriptor d = describe(image);
        c.edit(d);
        DespeckleParams record = speckRecord(3);
        record.Crop = 1, record.Units = 0, record.Left = 3;
        EXPECT_EQ(NyDspk32(&d, &record), c.status) << c.what;
        EXPECT_EQ(image.bytes, before) << c.what;
    }
}

TEST(DespeckleExports, NoMemoryForTheFilterChangesNothing) {
    SpeckImage image = noisyImage(9);
    const auto before = image.bytes;
    ImageDescriptor d = describe(image);
    DespeckleParams record = speckRecord(1);
    record.Crop = 1, record.Units = 0, record.Top = 2;
    NyPlatformFailAfter(NyFaultHeap, 1);
    EXPECT_EQ(NyDspk32(&d, &record), StatusNoMemory);
    NyPlatformFailAfter(NyFaultHeap, 0);
    EXPECT_EQ(image.bytes, before);
}

TEST(DespeckleExports, MissingArgumentsShowNoBoxOtherFailuresDo) {
    BoxRecorder boxes;
    SpeckImage image = noisyImage(3);
    ImageDescriptor d = describe(image);
    d.XResolution = 300; // Quiet clear
    const DespeckleParams record = speckRecord(2);
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad table[2];
    } dib{};
    dib.h = {40, 29, 9, 1, 1, 0, 0, 0, 0, 0, 0};
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 4, 1, 1, nullptr);
    EXPECT_EQ(NyDspk32(nullptr, &record), StatusNoImage);
    EXPECT_EQ(NyDspkBitmap32(nullptr, &record, bitmap), StatusNoImage);
    EXPECT_EQ(NyDspkDIB32(nullptr, &record, &dib.h), StatusNoImage);
    EXPECT_EQ(NyDspk32(&d, nullptr), StatusNoParameters);
    EXPECT_EQ(NyDspkBitmap32(&d, nullptr, bitmap), StatusNoParameters);
    EXPECT_EQ(NyDspkDIB32(&d, nullptr, &dib.h), StatusNoParameters);
    EXPECT_EQ(NyDspkDIB32(&d, &record, nullptr), StatusNoBitmap);
    EXPECT_TRUE(boxes.boxes.empty());

    d.Width = 0;
    EXPECT_EQ(NyDspk32(&d, &record), StatusDspkBadWidth);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string& text = boxes.boxes[0].text;
    EXPECT_NE(text.find("NyDspk32.DLL Version 2.30\nStatus\t21"), std::string::npos) << text;
    EXPECT_EQ(boxes.boxes[0].title, "Nyvorn");
    NyPlatformBitmapDelete(bitmap);
}

TEST(DespeckleExports, RecordBytesAreNormalised) {
    struct Case {
        const char* what;
        uint32_t length;
        uint8_t despeckle, speckMode;
        int expectedMode; // -1: the filter does not run
    } cases[] = {
        {"an unknown mode is mode 0", 28, 1, 9, 0},
        {"Despeckle 2 is off", 28, 2, 3, -1},
        {"a mode beyond Length is the default 1", 22, 1, 2, 1},
        {"a switch beyond Length is off", 21, 1, 2, -1},
        {"a mode within Length", 23, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SpeckImage image = noisyImage(4);
        const auto expected = c.expectedMode < 0 ? image.bytes : speckModel(image, c.expectedMode);
        ImageDescriptor d = describe(image);
        DespeckleParams record = speckRecord(0);
        record.Length = c.length, record.Despeckle = c.despeckle, record.SpeckMode = c.speckMode;
        ASSERT_EQ(NyDspk32(&d, &record), 0) << c.what;
        EXPECT_EQ(image.bytes, expected) << c.what;
    }
    // Crop 2 is off; margins beyond Length are 0.
    SpeckImage image = noisyImage(5);
    const auto before = image.bytes;
    ImageDescriptor d = describe(image);
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Crop = 2, record.Units = 0, record.Left = 5;
    ASSERT_EQ(NyDspk32(&d, &record), 0);
    EXPECT_EQ(image.bytes, before);
    record.Crop = 1, record.Length = 8; // Left lies at bytes 8 to 11, Crop beyond Length: off
    ASSERT_EQ(NyDspk32(&d, &record), 0);
    EXPECT_EQ(image.bytes, before);
}

TEST(DespeckleExports, WorksOnHeightRowsWhenWithinRowsOtherwiseOnRows) {
    struct Case {
        int32_t height;
        uint32_t rows;
        int workRows;
    } cases[] = {{0, 30, 30}, {20, 30, 20}, {40, 30, 30}, {30, 30, 30}};
    for (const Case& c : cases) {
        SpeckImage image = noisyImage(6, 29, 30);
        image.workRows = c.workRows;
        const auto expected = speckModel(image, 3);
        ImageDescriptor d = describe(image);
        d.Height = c.height, d.Rows = c.rows;
        const DespeckleParams record = speckRecord(3);
        ASSERT_EQ(NyDspk32(&d, &record), 0);
        EXPECT_EQ(image.bytes, expected) << "height " << c.height;
    }
}

TEST(DespeckleExports, OtherValuesOfTheBitOrderAndPolarityBytes) {
    for (uint8_t lsbFirst : {0, 1}) {
        for (uint8_t paperIsOne : {0, 1}) {
            SpeckImage image = noisyImage(7);
            image.lsbFirst = lsbFirst, image.paperIsOne = paperIsOne;
            const auto expected = speckModel(image, 1);
            ImageDescriptor d = describe(image);
            // LsbFirst 7 is 0 (only 1 means least significant first); PaperIsOne 7 is 1.
            d.LsbFirst = lsbFirst ? 1 : 7;
            d.PaperIsOne = paperIsOne ? 7 : 0;
            const DespeckleParams record = speckRecord(1);
            ASSERT_EQ(NyDspk32(&d, &record), 0);
            EXPECT_EQ(image.bytes, expected) << int(lsbFirst) << int(paperIsOne);
        }
    }
}

TEST(DespeckleExports, MemoryHandleIsLockedForTheCallOnly) {
    SpeckImage image = noisyImage(8);
    const auto expected = speckModel(image, 5);
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE, image.bytes.size());
    std::memcpy(NyPlatformMemLock(block), image.bytes.data(), image.bytes.size());
    NyPlatformMemUnlock(block);
    ImageDescriptor d = describe(image);
    d.Pixels = nullptr;
    d.MemoryHandle = block;
    const DespeckleParams record = speckRecord(5);
    ASSERT_EQ(NyDspk32(&d, &record), 0);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    EXPECT_EQ(std::memcmp(NyPlatformMemLock(block), expected.data(), expected.size()), 0);
    NyPlatformMemUnlock(block);

    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NyDspk32(&d, &record), StatusLockFailed);
    NyPlatformFailAfter(NyFaultMemLock, 0);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    NyPlatformMemFree(block);
}

TEST(DespeckleExports, BitmapFormWritesBackOnSuccessOnly) {
    // A device-dependent bitmap: rows padded to 16 bits, paper stored as 1.
    SpeckImage image = blankImage(16, 5, true, false, 0);
    setPixel(image, 6, 2, true); // a lone speck
    setPixel(image, 11, 2, true), setPixel(image, 12, 2, true);
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 5, 1, 1, image.bytes.data());
    ImageDescriptor d{};
    d.XResolution = NY_QUIET; // resolution 0
    DespeckleParams record = speckRecord(2);
    record.Crop = 1, record.Units = NY_DSPK_MILLIMETRES; // needs a resolution: 27
    const long blocks = NyPlatformMemBlockCount();
    EXPECT_EQ(NyDspkBitmap32(&d, &record, bitmap), StatusDspkNoResolution);
    std::vector<uint8_t> bits(10);
    NyPlatformBitmapGetBits(bitmap, 10, bits.data());
    EXPECT_EQ(bits, image.bytes);

    record.Crop = 0;
    ASSERT_EQ(NyDspkBitmap32(&d, &record, bitmap), 0);
    NyPlatformBitmapGetBits(bitmap, 10, bits.data());
    setPixel(image, 6, 2, false);
    EXPECT_EQ(bits, image.bytes);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    NyPlatformBitmapDelete(bitmap);
}

TEST(DespeckleExports, DibFormTakesSizeAndPolarityFromTheHeader) {
    SpeckImage image = blankImage(20, 5, false, false, 1); // 3 bytes of pixels, rows of 4 bytes
    setPixel(image, 6, 2, true);
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad table[2];
    } dib{};
    dib.h = {40, 20, -5, 1, 1, 0, 0, 0, 0, 0, 0};
    dib.table[0] = {255, 255, 255, 0}; // index 0 white: a set bit is ink
    ImageDescriptor d{};
    d.Pixels = image.bytes.data();
    d.XResolution = NY_QUIET;
    const DespeckleParams record = speckRecord(2);
    ASSERT_EQ(NyDspkDIB32(&d, &record, &dib.h), 0);
    EXPECT_FALSE(pixelIsInk(image, 6, 2));
    dib.h.biBitCount = 8;
    EXPECT_EQ(NyDspkDIB32(&d, &record, &dib.h), StatusNotOneBit);
}

// Calls from several threads at once, each on its own image in its own mode, give what a lone
// call gives: a call keeps its state to itself.
TEST(DespeckleExports, CallsFromSeveralThreadsAtOnce) {
    constexpr int threadCount = 8;
    std::vector<SpeckImage> images;
    std::vector<std::vector<uint8_t>> expected;
    for (int t = 0; t < threadCount; ++t) {
        images.push_back(noisyImage(100 + t, 200 + 13 * t, 40));
        expected.push_back(speckModel(images.back(), t % 6));
    }
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                SpeckImage image = images[t];
                ImageDescriptor d = describe(image);
                const DespeckleParams record = speckRecord(t % 6);
                if (NyDspk32(&d, &record) != 0 || image.bytes != expected[t]) ++failures[t];
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
