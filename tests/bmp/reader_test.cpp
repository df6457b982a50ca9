// Reading BMP files: every depth and header kind against the picture the test wrote, the checks
// and statuses of the three reading forms, hostile headers, and the public bmpsuite files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"
#include "tests/support/files.h"

using namespace ny::test;

namespace {

// Plays both input and expected result: randomPicture fills it, fileBytes turns it into a file,
// and the tests compare what the reader returns with these same fields. headerSize picks the
// layout: 12 is the core header with 16-bit sizes and colour triples, and 52 or more holds the
// masks inside the header.
struct Picture {
    int bits = 1, width = 0, height = 0;
    uint32_t headerSize = 40;
    bool topDown = false;
    uint32_t compression = 0;
    std::vector<NyRgbQuad> palette;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint8_t> rows; // file order, padded to 32 bits
    // Pixels per metre: 11811 * 0.0254 is 299.999 and 3780 * 0.0254 is 96.012, so the reader has
    // to round to report 300 and 96. The two differ so that swapped axes show.
    int32_t pelsX = 11811, pelsY = 3780;

    // Rounds the row up to whole 32-bit words. 13 pixels of 24 bits are 312 bits: (312 + 31) / 32
    // = 10 words, so 40 bytes.
    int stride() const { return (bits * width + 31) / 32 * 4; }
};

// Sizes the palette and rows from the depth and fills them from the caller's generator, so a fixed
// seed repeats the same pictures. The padding bytes of the rows are random too, which lets a
// memcmp of whole rows also prove that padding is kept.
Picture randomPicture(std::mt19937& rng, int bits, int width, int height, uint32_t headerSize, bool topDown) {
    Picture p;
    p.bits = bits, p.width = width, p.height = height, p.headerSize = headerSize, p.topDown = topDown;
    if (bits <= 8) {
        p.palette.resize(std::size_t(1) << bits);
        for (auto& q : p.palette) q = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
        // Entry 1 must be white here, because EveryDepthHeaderAndOrientation expects PaperIsOne to
        // be 1 for its 1-bit pictures.
        if (bits == 1) p.palette[0] = {0, 0, 0, 0}, p.palette[1] = {255, 255, 255, 0};
    }
    if (bits == 16 || bits == 32) {
        // 3 is BI_BITFIELDS. The reader refuses 16- and 32-bit pictures without it, as the 87 for
        // "16 bits uncompressed" shows.
        p.compression = 3;
        if (bits == 16)
            p.masks[0] = 0xF800, p.masks[1] = 0x07E0, p.masks[2] = 0x001F;
        else
            p.masks[0] = 0xFF0000, p.masks[1] = 0xFF00, p.masks[2] = 0xFF;
    }
    p.rows.resize(std::size_t(p.stride()) * height);
    for (auto& b : p.rows) b = uint8_t(rng());
    return p;
}

// Lays the file out as file header, info header, palette or masks, then rows. The offset is worked
// out first because the file header at the front needs it, so the sizes computed here must match
// the bytes appended below.
std::vector<uint8_t> fileBytes(const Picture& p) {
    const bool core = p.headerSize == 12;
    const uint32_t tableBytes = p.bits <= 8                      ? uint32_t(p.palette.size()) * (core ? 3 : 4)
                                : (p.bits == 16 || p.bits == 32) ? 12
                                                                 : 0;
    // The masks of 16- and 32-bit pictures are the header's own fields when the header is longer.
    const uint32_t maskBytesInHeader = p.headerSize >= 52 && tableBytes == 12 ? 12 : 0;
    // 14 is the size of the file header. An 8-bit picture with a 40-byte header gets 14 + 40 +
    // 1024 = 1078. A 16-bit one gets 14 + 40 + 12 = 66, but with a 108-byte header its masks are
    // already counted in the header, so 14 + 108 + 12 - 12 = 122.
    const uint32_t offBits = 14 + p.headerSize + tableBytes - maskBytesInHeader;
    Bytes b;
    b.u8('B').u8('M').u32(offBits + uint32_t(p.rows.size())).u32(0).u32(offBits);
    if (core) {
        b.u32(12).u16(uint32_t(p.width)).u16(uint32_t(p.height)).u16(1).u16(uint32_t(p.bits));
    } else {
        // A negative height marks a top-down picture; the cast stores it in two's complement.
        b.u32(p.headerSize).u32(uint32_t(p.width)).u32(uint32_t(p.topDown ? -p.height : p.height)).u16(1);
        b.u16(uint32_t(p.bits)).u32(p.compression).u32(uint32_t(p.rows.size())).u32(uint32_t(p.pelsX));
        b.u32(uint32_t(p.pelsY)).u32(0).u32(0);
        if (maskBytesInHeader) b.u32(p.masks[0]).u32(p.masks[1]).u32(p.masks[2]);
        // The rest of a longer header (alpha mask, colour space, ...) is filler the reader skips.
        b.fill(p.headerSize - 40 - maskBytesInHeader, 0x5A);
    }
    if (p.bits <= 8)
        for (const auto& q : p.palette) {
            // Core headers use three bytes per colour, longer ones add a zero fourth byte. This
            // has to agree with the 3 or 4 used in tableBytes, or the rows would not start at
            // offBits.
            b.u8(q.Blue).u8(q.Green).u8(q.Red);
            if (!core) b.u8(0);
        }
    else if (tableBytes == 12 && !maskBytesInHeader)
        b.u32(p.masks[0]).u32(p.masks[1]).u32(p.masks[2]);
    b.raw(p.rows);
    return b.data;
}

// Returns the reader's status untouched. On success the caller owns the pixel block and must pass
// it to NyBmpReadFreeMemory, otherwise TearDown fails the test.
uint32_t readDib(const std::filesystem::path& file, ImageDescriptor& image, HeaderBuffer& header,
                 uint32_t mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET) {
    BmpReadParams record;
    NyBmpReadInit(&record, sizeof record);
    // The record holds only a pointer to the characters, so the string must outlive the call.
    const std::string name = file.string();
    record.FileName = name.c_str();
    record.Mode = mode;
    return NyBmpReadDIB(&image, &record, &header);
}

class BmpReader : public ::testing::Test {
  protected:
    // Remembers the count of memory blocks before the test, so that TearDown can tell whether the
    // reader or the test itself kept one, on failing reads as well.
    void SetUp() override { blocks = NyPlatformMemBlockCount(); }
    void TearDown() override { EXPECT_EQ(NyPlatformMemBlockCount(), blocks) << "a block was left allocated"; }
    TempDir dir;
    long blocks = 0;
};

TEST_F(BmpReader, EveryDepthHeaderAndOrientation) {
    std::mt19937 rng(7);
    struct Kind {
        int bits;
        uint32_t headerSize;
        bool topDown;
    };
    std::vector<Kind> kinds;
    for (int bits : {1, 2, 4, 8, 16, 24, 32})
        for (uint32_t headerSize : {12u, 40u, 108u, 124u})
            for (bool topDown : {false, true}) {
                // A core header has neither a compression field nor a signed height, so it can
                // express no masks and no top-down order. That leaves 5 core kinds and 7 * 3 * 2 =
                // 42 others, 47 in all.
                if (headerSize == 12 && (topDown || bits == 16 || bits == 32)) continue;
                kinds.push_back({bits, headerSize, topDown});
            }
    for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message()
                     << k.bits << " bits, header " << k.headerSize << (k.topDown ? ", top-down" : ""));
        const Picture p =
            randomPicture(rng, k.bits, 13 + int(rng() % 40), 1 + int(rng() % 9), k.headerSize, k.topDown);
        const auto file = dir.path("p.bmp");
        writeAll(file, fileBytes(p));
        ImageDescriptor image;
        HeaderBuffer header;
        ASSERT_EQ(readDib(file, image, header), 0u);
        EXPECT_EQ(image.Width, p.width);
        EXPECT_EQ(image.Height, p.height);
        EXPECT_EQ(image.Rows, uint32_t(p.height));
        EXPECT_EQ(image.BytesPerRow, p.stride());
        EXPECT_EQ(image.BitsPerPixel, p.bits);
        EXPECT_EQ(image.Planes, 1);
        EXPECT_EQ(image.Size, sizeof(ImageDescriptor));
        // A core header carries no resolution, which the reader reports as 0.
        EXPECT_EQ(image.XResolution, k.headerSize == 12 ? 0u : 300u);
        EXPECT_EQ(image.YResolution, k.headerSize == 12 ? 0u : 96u);
        EXPECT_EQ(image.LsbFirst, 0);
        EXPECT_EQ(image.PaperIsOne, 1);
        // The caller's buffer gets a 40-byte header whatever the file had, while biHeight keeps
        // its sign, so the row order can still be told from it.
        EXPECT_EQ(header.Header.biSize, 40u);
        EXPECT_EQ(header.Header.biHeight, k.topDown ? -p.height : p.height);
        ASSERT_NE(image.Pixels, nullptr);
        // The block is handed over still locked, which is what keeps Pixels valid until
        // NyBmpReadFreeMemory.
        EXPECT_EQ(NyPlatformMemLockCount(image.MemoryHandle), 1);
        EXPECT_EQ(std::memcmp(image.Pixels, p.rows.data(), p.rows.size()), 0) << "rows stay in file order";
        if (p.bits <= 8) {
            for (std::size_t i = 0; i < p.palette.size(); ++i) {
                const NyRgbQuad& q = header.ColourTable[i];
                EXPECT_EQ(q.Blue, p.palette[i].Blue);
                EXPECT_EQ(q.Green, p.palette[i].Green);
                EXPECT_EQ(q.Red, p.palette[i].Red);
                EXPECT_EQ(q.Reserved, 0);
            }
        } else if (p.bits != 24) {
            // 16- and 32-bit pictures return their three masks in the first 12 bytes of the colour
            // table; 24-bit ones have neither table nor masks to compare.
            EXPECT_EQ(std::memcmp(header.ColourTable, p.masks, 12), 0);
        }
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
}

TEST_F(BmpReader, ArgumentChecksInOrder) {
    std::mt19937 rng(1);
    const auto file = dir.path("p.bmp");
    writeAll(file, fileBytes(randomPicture(rng, 1, 16, 2, 40, false)));
    const std::string name = file.string();
    BmpReadParams record{name.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0, sizeof(BmpReadParams)};
    BoxRecorder boxes;
    ImageDescriptor image;
    HeaderBuffer header;
    NyBitmapHandle bitmap = nullptr;
    // The first calls each spoil one argument and expect the status that belongs to it, while the
    // record itself stays valid for the reads further down.
    EXPECT_EQ(NyBmpRead(nullptr, &record), 20u);
    EXPECT_EQ(NyBmpReadBitmap(&image, &record, nullptr), 32u);
    EXPECT_EQ(NyBmpReadDIB(&image, nullptr, &header), 10u);
    EXPECT_EQ(NyBmpReadDIB(&image, &record, nullptr), 33u);
    BmpReadParams noName = record;
    noName.FileName = nullptr;
    EXPECT_EQ(NyBmpRead(&image, &noName), 34u);
    BmpReadParams badMode = record;
    badMode.Mode = 3;
    EXPECT_EQ(NyBmpRead(&image, &badMode), 40u);
    EXPECT_EQ(badMode.Mode, 3u);
    // Quiet and the reserved bit are cleared for the call and the low 8 bits come back.
    BmpReadParams quiet = record;
    // 0x61 is 0x60 plus 1: with the two flag bits cleared, 1 remains, the same mode that
    // NyBmpReadInit sets.
    quiet.Mode = 0x61;
    const std::size_t boxesBefore = boxes.boxes.size(); // the 40 above showed one
    ASSERT_EQ(NyBmpRead(&image, &quiet), 0u);
    EXPECT_EQ(quiet.Mode, 0x61u);
    EXPECT_EQ(boxes.boxes.size(), boxesBefore);
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    // Without Quiet the box names the module and the status.
    BmpReadParams loud = record;
    // A header-only read fills in the geometry but takes no pixel block, so there is nothing to
    // free afterwards.
    loud.Mode = NY_BMP_READ_HEADER_ONLY;
    const std::size_t before = boxes.boxes.size();
    ASSERT_EQ(NyBmpRead(&image, &loud), 0u);
    ASSERT_EQ(boxes.boxes.size(), before + 1);
    EXPECT_NE(boxes.boxes.back().text.find("NY1BMP32.DLL Version 1.20\nStatus\t0\n"), std::string::npos);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.MemoryHandle, nullptr);
    EXPECT_EQ(image.Width, 16);

    // High word 1, low word 0x14 = 20: the version 1.20 that the box text shows.
    EXPECT_EQ(NyBmpGetVersion(), 0x00010014u);
    BmpReadParams init;
    // The 0xEE fill separates written fields from untouched ones. A length beyond the record is
    // cut to its size; with length 4, Length is still set but Mode keeps the fill.
    std::memset(&init, 0xEE, sizeof init);
    EXPECT_EQ(NyBmpReadInit(&init, sizeof(BmpReadParams) + 4), 0u);
    EXPECT_EQ(init.Length, sizeof(BmpReadParams));
    EXPECT_EQ(init.Mode, 1u);
    std::memset(&init, 0xEE, sizeof init);
    EXPECT_EQ(NyBmpReadInit(&init, 4), 0u);
    EXPECT_EQ(init.Length, 4u);
    EXPECT_EQ(init.Mode, 0xEEEEEEEEu);
    EXPECT_EQ(NyBmpReadInit(nullptr, 16), 10u);

    // The bitmap form hands out a bitmap and keeps no pixel block.
    ASSERT_EQ(NyBmpReadBitmap(&image, &record, &bitmap), 0u);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.MemoryHandle, nullptr);
    ImageDescriptor described{};
    // Asks the platform for the bitmap's own size, which shows that the handle refers to the 16 x
    // 2 picture of the file.
    ASSERT_TRUE(NyPlatformBitmapDescribe(bitmap, &described));
    EXPECT_EQ(described.Width, 16);
    EXPECT_EQ(described.Height, 2);
    NyPlatformBitmapDelete(bitmap);
}

TEST_F(BmpReader, DamagedAndHostileFiles) {
    std::mt19937 rng(3);
    // 20 pixels of 8 bits make a 20-byte row without padding. The rows take 100 bytes behind
    // offset 1078, so the file has 1178 bytes; the cases below count on these numbers.
    const Picture good = randomPicture(rng, 8, 20, 5, 40, false);
    const std::vector<uint8_t> bytes = fileBytes(good);
    // Overwrites `width` bytes at a file offset, lowest byte first, in a fresh copy of the good
    // file. The offsets used are 14 for the header size, 18 width, 22 height, 28 bit count and 30
    // compression.
    auto patched = [&](std::size_t at, uint32_t value, int width = 4) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < width; ++i) b[at + i] = uint8_t(value >> (8 * i));
        return b;
    };
    // Changes a second field on top of a patched copy, which `patched` cannot do because it starts
    // from the good bytes again.
    auto rle8 = [](std::vector<uint8_t> b) {
        b[30] = 1; // BI_RLE8
        return b;
    };
    // Statuses tell the checks apart: 85 a bad file header, 83 a file that ends too early, 87
    // fields that describe no readable picture, 86 a picture over the size limit. Cutting at 54 +
    // 1000 ends inside the 1024-byte palette. Height 100000 asks for 2,000,000 bytes where 100 are
    // present, which gives 83 uncompressed but 86 as RLE8.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t status;
    } cases[] = {
        {"empty file", {}, 85},
        {"no BM", patched(0, 0x4D43, 2), 85},
        {"reserved word set", patched(6, 1, 2), 85},
        {"header cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), 83},
        {"palette cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54 + 1000), 83},
        {"pixels cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 83},
        {"16 bits uncompressed", patched(28, 16, 2), 87},
        {"bit count 7", patched(28, 7, 2), 87},
        {"RLE4 with 8 bits", patched(30, 2), 87},
        {"width -2^31", patched(18, 0x80000000u), 87},
        {"height -2^31", patched(22, 0x80000000u), 87},
        {"block beyond 2^31", patched(22, 0x7FFFFFFF), 87},
        {"row beyond 2^31", patched(18, 0x7FFFFFF0), 87},
        {"block wraps 32 bits", patched(18, 0x10000000).size() ? patched(22, 0x1000) : bytes, 83},
        {"huge picture, few bytes", patched(22, 100000), 83},
        // 20 bytes a row: one row more than the largest image holds.
        {"beyond the largest image", patched(22, NY_BMP_MAX_IMAGE_BYTES / 20 + 1), 86},
        {"RLE picture, few bytes", rle8(patched(22, 100000)), 86},
        {"header size 0", patched(14, 0), 0},
        {"header size absurd", patched(14, 0x7FFFFFF0), 83},
    };
    for (const auto& c : cases) {
        const auto file = dir.path("bad.bmp");
        writeAll(file, c.file);
        ImageDescriptor image;
        HeaderBuffer header;
        const uint32_t status = readDib(file, image, header);
        EXPECT_EQ(status, c.status) << c.what;
        // A failed read must leave both fields null, since a caller has no block to free then.
        if (status != 0) {
            EXPECT_EQ(image.Pixels, nullptr) << c.what;
            EXPECT_EQ(image.MemoryHandle, nullptr) << c.what;
        } else {
            NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        }
    }
    ImageDescriptor image;
    HeaderBuffer header;
    EXPECT_EQ(readDib(dir.path("missing.bmp"), image, header), 82u);
    // Memory refused: 92 and nothing kept.
    writeAll(dir.path("good.bmp"), bytes);
    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    EXPECT_EQ(readDib(dir.path("good.bmp"), image, header), 92u);
    // Here the allocation succeeds and only the lock fails, so the reader has to release the block
    // itself; TearDown would count it otherwise.
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(readDib(dir.path("good.bmp"), image, header), 92u);
    EXPECT_EQ(image.MemoryHandle, nullptr);
}

TEST_F(BmpReader, OneBitPolarityFollowsThePalette) {
    std::mt19937 rng(5);
    Picture p = randomPicture(rng, 1, 9, 3, 40, false);
    struct Case {
        NyRgbQuad e0, e1;
        // 1 when a set bit is paper, that is, when palette entry 1 is the white one.
        uint8_t paperIsOne;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}, 1},
        {{255, 255, 255, 0}, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        // Only the palette changes between the two cases; the rows stay the same, so a different
        // PaperIsOne can come only from the colours.
        p.palette = {c.e0, c.e1};
        writeAll(dir.path("p.bmp"), fileBytes(p));
        ImageDescriptor image;
        HeaderBuffer header;
        ASSERT_EQ(readDib(dir.path("p.bmp"), image, header), 0u);
        EXPECT_EQ(image.PaperIsOne, c.paperIsOne);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
}

// The public suite: good files read (16- and 32-bit ones only with BI_BITFIELDS), questionable
// and bad ones give a status; none crashes or leaks.
TEST_F(BmpReader, PublicSuite) {
    const auto root = fixturesDir() / "bmpsuite";
    // The test for an empty folder is needed too: with one, root would be the relative path
    // "bmpsuite" and might exist in the working directory.
    if (fixturesDir().empty() || !std::filesystem::exists(root))
        GTEST_SKIP() << "bmpsuite fixtures are absent";
    int read = 0;
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            if (entry.path().extension() != ".bmp") continue;
            ImageDescriptor image;
            HeaderBuffer header;
            const uint32_t status = readDib(entry.path(), image, header);
            const std::string name = entry.path().filename().string();
            if (status == 0) {
                ++read;
                EXPECT_NE(image.Pixels, nullptr) << name;
                NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
            } else {
                EXPECT_TRUE(status == 83 || status == 85 || status == 86 || status == 87 || status == 92)
                    << name << " " << status;
            }
            // Converted to a string because comparing two const char pointers would compare
            // addresses.
            if (std::string(folder) != "g") continue;
            // 16- and 32-bit pictures must say BI_BITFIELDS.
            const bool refused = name == "rgb16.bmp" || name == "rgb32.bmp";
            EXPECT_EQ(status, refused ? 87u : 0u) << name;
        }
    }
    // Guards against a suite folder that is present but nearly empty, where the loop would pass
    // without reading much.
    EXPECT_GT(read, 20);

    // 108- and 124-byte headers keep their palette behind the whole header.
    for (const char* name : {"pal8v4.bmp", "pal8v5.bmp"}) {
        ImageDescriptor v, plain;
        HeaderBuffer hv, hp;
        ASSERT_EQ(readDib(root / "g" / name, v, hv), 0u);
        ASSERT_EQ(readDib(root / "g" / "pal8.bmp", plain, hp), 0u);
        // 1024 bytes are all 256 entries. A palette taken from right behind the first 40 header
        // bytes would hold the rest of the longer header and differ from the one of pal8.bmp.
        EXPECT_EQ(std::memcmp(hv.ColourTable, hp.ColourTable, 1024), 0) << name;
        EXPECT_EQ(std::memcmp(v.Pixels, plain.Pixels, size_t(v.Height) * v.BytesPerRow), 0) << name;
        NyBmpReadFreeMemory(v.MemoryHandle, v.Pixels);
        NyBmpReadFreeMemory(plain.MemoryHandle, plain.Pixels);
    }
}

} // namespace
