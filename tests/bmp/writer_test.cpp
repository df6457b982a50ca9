// Writing BMP files: round trips of every depth through the three writing forms and the reader,
// the fields and rows the descriptor form writes, orientation, colour tables and masks of the DIB
// form, the public suite read and written again, the checks in order, and failing files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"
#include "tests/support/files.h"
#include "tests/support/images.h"

using namespace ny::test;

namespace {

int rowSize(int bits, int width) {
    return (bits * width + 31) / 32 * 4;
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A device-independent picture: a 40-byte header with its table or masks, and its rows in the
// header's order.
struct Dib {
    HeaderBuffer header{};
    std::vector<uint8_t> rows;
    int width() const { return header.Header.biWidth; }
    int height() const { return std::abs(header.Header.biHeight); }
    int stride() const { return rowSize(header.Header.biBitCount, width()); }
    // Row y of the picture counted from the top.
    const uint8_t* pictureRow(int y) const {
        const bool topDown = header.Header.biHeight < 0;
        return rows.data() + std::size_t(topDown ? y : height() - 1 - y) * stride();
    }
    ImageDescriptor descriptor(uint32_t xResolution = 300 | NY_QUIET) {
        ImageDescriptor d{};
        d.Pixels = rows.data();
        d.XResolution = xResolution;
        return d;
    }
};

Dib randomDib(std::mt19937& rng, int bits, int width, int height, bool topDown) {
    Dib p;
    NyBitmapInfoHeader& h = p.header.Header;
    h.biSize = 40, h.biWidth = width, h.biHeight = topDown ? -height : height, h.biPlanes = 1;
    h.biBitCount = uint16_t(bits), h.biXPelsPerMeter = 11811, h.biYPelsPerMeter = 3780;
    if (bits <= 8)
        for (int i = 0; i < 1 << bits; ++i)
            p.header.ColourTable[i] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    if (bits == 16 || bits == 32) {
        h.biCompression = 3;
        const uint32_t masks[2][3] = {{0xF800, 0x07E0, 0x001F}, {0x3FF00000, 0x000FFC00, 0x000003FF}};
        std::memcpy(p.header.ColourTable, masks[bits == 32], 12);
    }
    p.rows.resize(std::size_t(p.stride()) * height);
    for (auto& b : p.rows) b = uint8_t(rng());
    return p;
}

// The picture's header as a 12-byte core header with colour triples.
std::vector<uint8_t> coreHeader(const Dib& p) {
    const NyBitmapInfoHeader& h = p.header.Header;
    Bytes b;
    b.u32(12).u16(uint32_t(h.biWidth)).u16(uint32_t(h.biHeight)).u16(1).u16(h.biBitCount);
    if (h.biBitCount <= 8)
        for (int i = 0; i < 1 << h.biBitCount; ++i) {
            const NyRgbQuad& q = p.header.ColourTable[i];
            b.u8(q.Blue).u8(q.Green).u8(q.Red);
        }
    return b.data;
}

// A written file, read back with the DIB reader.
struct ReadBack {
    uint32_t status = 0;
    HeaderBuffer header{};
    ImageDescriptor image{};
    std::vector<uint8_t> rows; // file order
    std::vector<uint8_t> file;
    const uint8_t* row(int fileRow) const { return rows.data() + std::size_t(fileRow) * image.BytesPerRow; }
    // Pixel x of a 1-bit file row (the leftmost pixel is the most significant bit).
    bool bit(int x, int fileRow) const { return row(fileRow)[x / 8] >> (7 - x % 8) & 1; }
};

ReadBack readBack(const std::filesystem::path& path, uint32_t mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET) {
    ReadBack r;
    r.file = readAll(path);
    const std::string name = path.string();
    BmpReadParams record{name.c_str(), mode, 0, sizeof(BmpReadParams)};
    r.status = NyBmpReadDIB(&r.image, &record, &r.header);
    if (r.status == 0 && r.image.Pixels) {
        const auto* p = static_cast<const uint8_t*>(r.image.Pixels);
        r.rows.assign(p, p + std::size_t(r.image.Height) * r.image.BytesPerRow);
        NyBmpReadFreeMemory(r.image.MemoryHandle, r.image.Pixels);
        r.image.Pixels = nullptr, r.image.MemoryHandle = nullptr;
    }
    return r;
}

class BmpWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks = NyPlatformMemBlockCount();
        bitmaps = NyPlatformBitmapCount();
    }
    void TearDown() override {
        EXPECT_EQ(NyPlatformMemBlockCount(), blocks) << "a block was left allocated";
        EXPECT_EQ(NyPlatformBitmapCount(), bitmaps) << "a bitmap was left behind";
    }
    BmpWriteParams record(const std::string& file, uint32_t mode = NY_BMP_MODE_QUIET) {
        names.push_back(dir.path(file).string());
        return {names.back().c_str(), mode, 0, sizeof(BmpWriteParams)};
    }
    TempDir dir;
    std::vector<std::string> names{std::vector<std::string>(0)};
    long blocks = 0, bitmaps = 0;
};

// Every depth, both orientations and odd widths through the DIB form (40- and 12-byte headers) and
// the bitmap form: the file reads back with the same geometry, table or masks and picture.
TEST_F(BmpWriter, RoundTripsEveryDepthFormAndOrientation) {
    std::mt19937 rng(21);
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (bool topDown : {false, true})
            for (int width : {1, 7, 45})
                for (bool core : {false, true}) {
                    if (core && (topDown || bits == 16 || bits == 32)) continue;
                    SCOPED_TRACE(testing::Message()
                                 << bits << " bits, width " << width << (topDown ? ", top-down" : "")
                                 << (core ? ", core" : ""));
                    Dib p = randomDib(rng, bits, width, 1 + int(rng() % 6), topDown);
                    if (core) p.header.Header.biXPelsPerMeter = p.header.Header.biYPelsPerMeter = 0;
                    const std::vector<uint8_t> packed = core ? coreHeader(p) : std::vector<uint8_t>();
                    ImageDescriptor d = p.descriptor();
                    BmpWriteParams w = record("w.bmp");
                    ASSERT_EQ(NyBmpWriteDIB(&d, &w, core ? (const void*)packed.data() : &p.header), 0u);
                    const ReadBack r = readBack(dir.path("w.bmp"));
                    ASSERT_EQ(r.status, 0u);
                    const NyBitmapInfoHeader& h = r.header.Header;
                    const bool masks = bits == 16 || bits == 32;
                    const uint32_t entries = bits <= 8 ? 1u << bits : masks ? 3 : 0;
                    EXPECT_EQ(le32(r.file, 10), 54 + 4 * entries);
                    EXPECT_EQ(le32(r.file, 2), r.file.size());
                    EXPECT_EQ(le32(r.file, 14), 40u);
                    EXPECT_EQ(le32(r.file, 34), 0u) << "biSizeImage";
                    EXPECT_EQ(h.biWidth, width);
                    EXPECT_EQ(h.biHeight, p.height()) << "always bottom row first";
                    EXPECT_EQ(h.biBitCount, bits);
                    EXPECT_EQ(h.biCompression, masks ? 3u : 0u);
                    EXPECT_EQ(h.biXPelsPerMeter, p.header.Header.biXPelsPerMeter);
                    EXPECT_EQ(h.biYPelsPerMeter, p.header.Header.biYPelsPerMeter);
                    EXPECT_EQ(std::memcmp(r.header.ColourTable, p.header.ColourTable, 4 * entries), 0);
                    for (int y = 0; y < p.height(); ++y)
                        EXPECT_EQ(std::memcmp(r.row(p.height() - 1 - y), p.pictureRow(y), p.stride()), 0)
                            << "picture row " << y;
                }

    // The bitmap form writes a bitmap in its own depth: 1 bit with a black-and-white table (a set
    // bit is white), or 32 bits with the 8-8-8 masks.
    for (uint16_t depth : {1, 32}) {
        SCOPED_TRACE(testing::Message() << "bitmap of " << depth << " bits");
        const int width = 37, height = 5, ddbRow = (width * depth + 15) / 16 * 2;
        std::vector<uint8_t> bits(std::size_t(ddbRow) * height);
        for (auto& b : bits) b = uint8_t(rng());
        NyBitmapHandle bitmap = NyPlatformBitmapCreate(width, height, 1, depth, bits.data());
        ASSERT_NE(bitmap, nullptr);
        ImageDescriptor d{};
        d.XResolution = NY_QUIET;
        BmpWriteParams w = record("b.bmp");
        ASSERT_EQ(NyBmpWriteBitmap(&d, &w, bitmap), 0u);
        NyPlatformBitmapDelete(bitmap);
        const ReadBack r = readBack(dir.path("b.bmp"));
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.header.Header.biWidth, width);
        EXPECT_EQ(r.header.Header.biHeight, height);
        EXPECT_EQ(r.header.Header.biBitCount, depth);
        if (depth == 1) {
            const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            EXPECT_EQ(std::memcmp(r.header.ColourTable, blackWhite, 8), 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(r.bit(x, height - 1 - y),
                              bits[std::size_t(y) * ddbRow + x / 8] >> (7 - x % 8) & 1);
        } else {
            const uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
            EXPECT_EQ(r.header.Header.biCompression, 3u);
            EXPECT_EQ(std::memcmp(r.header.ColourTable, masks, 12), 0);
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(
                    std::memcmp(r.row(height - 1 - y), bits.data() + std::size_t(y) * ddbRow, 4 * width), 0);
        }
    }
}

// The descriptor form: the width is the row length in pixels, rows are completed with paper, the
// bits beyond the picture's width are paper, the descriptor's row 0 is the top row, the table
// follows PaperIsOne, an LsbFirst image is written in the file's bit order.
TEST_F(BmpWriter, DescriptorFormRowsAndFields) {
    std::mt19937 rng(5);
    for (int stride : {13, 16})
        for (bool paperIsOne : {true, false})
            for (bool lsbFirst : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "BytesPerRow " << stride << (paperIsOne ? ", paper 1" : ", paper 0")
                             << (lsbFirst ? ", lsb first" : ""));
                BitImage image(100, 4, paperIsOne, lsbFirst, stride);
                for (auto& b : image.bytes) b = uint8_t(rng()); // the padding bits too
                ImageDescriptor d = image.descriptor(96 | NY_QUIET);
                d.YResolution = 300;
                BmpWriteParams w = record("d.bmp");
                ASSERT_EQ(NyBmpWrite(&d, &w), 0u);
                const ReadBack r = readBack(dir.path("d.bmp"));
                ASSERT_EQ(r.status, 0u);
                EXPECT_EQ(r.header.Header.biWidth, 128);
                EXPECT_EQ(r.header.Header.biHeight, 4);
                EXPECT_EQ(r.image.BytesPerRow, 16);
                EXPECT_EQ(le32(r.file, 10), 62u);
                EXPECT_EQ(r.header.Header.biXPelsPerMeter, 3780);
                EXPECT_EQ(r.header.Header.biYPelsPerMeter, 11811);
                // Entry 1 is white exactly when a set bit is paper.
                const uint8_t white = r.header.ColourTable[1].Red;
                EXPECT_EQ(white, paperIsOne ? 255 : 0);
                EXPECT_EQ(r.header.ColourTable[0].Red, paperIsOne ? 0 : 255);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 128; ++x) {
                        const bool ink = x < 100 && image.ink(x, y);
                        ASSERT_EQ(r.bit(x, 3 - y), ink != paperIsOne) << "x " << x << ", y " << y;
                    }
                // Without LsbFirst the picture's bytes go out as they are, the descriptor's last row first.
                if (!lsbFirst) {
                    EXPECT_EQ(std::memcmp(r.row(0), image.row(3), 12), 0);
                }
            }

    // Resolutions: 0 stays 0, 300 is 11811 pixels per metre, flag bits are not written.
    BitImage image(8, 1);
    ImageDescriptor d = image.descriptor(300 | NY_QUIET | 0x20000000);
    BmpWriteParams w = record("r.bmp");
    ASSERT_EQ(NyBmpWrite(&d, &w), 0u);
    const ReadBack r = readBack(dir.path("r.bmp"));
    EXPECT_EQ(r.header.Header.biXPelsPerMeter, 11811);
    EXPECT_EQ(r.header.Header.biYPelsPerMeter, 0);
    EXPECT_EQ(r.header.Header.biWidth, 32);
}

// NyBmpRead keeps the rows in file order and NyBmpWrite takes row 0 as the top row, so a bottom-up
// file comes back upside down and a top-down one upright, both as wide as their rows. The DIB forms
// carry the header and keep the picture and its width.
TEST_F(BmpWriter, OrientationThroughEachForm) {
    std::mt19937 rng(9);
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down file" : "bottom-up file");
        const Dib p = randomDib(rng, 1, 100, 6, topDown);
        Bytes b;
        b.u8('B').u8('M').u32(62 + 96).u32(0).u32(62).u32(40).u32(100).u32(uint32_t(topDown ? -6 : 6));
        b.u16(1).u16(1).fill(24).u32(0).u32(0x00FFFFFF).raw(p.rows);
        writeAll(dir.path("src.bmp"), b.data);
        const std::string srcName = dir.path("src.bmp").string();
        BmpReadParams rp{srcName.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0, sizeof rp};
        ImageDescriptor image;
        HeaderBuffer header;
        ASSERT_EQ(NyBmpRead(&image, &rp), 0u);
        BmpWriteParams plain = record("plain.bmp");
        ASSERT_EQ(NyBmpWrite(&image, &plain), 0u);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        ASSERT_EQ(NyBmpReadDIB(&image, &rp, &header), 0u);
        BmpWriteParams dib = record("dib.bmp");
        ASSERT_EQ(NyBmpWriteDIB(&image, &dib, &header), 0u);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);

        const ReadBack viaPlain = readBack(dir.path("plain.bmp")), viaDib = readBack(dir.path("dib.bmp"));
        EXPECT_EQ(viaPlain.header.Header.biWidth, 128);
        EXPECT_EQ(viaDib.header.Header.biWidth, 100);
        for (int y = 0; y < 6; ++y) {
            const int upright = 5 - y, flipped = y; // file rows of picture row y
            EXPECT_EQ(std::memcmp(viaDib.row(upright), p.pictureRow(y), 12), 0) << y;
            EXPECT_EQ(std::memcmp(viaPlain.row(topDown ? upright : flipped), p.pictureRow(y), 12), 0) << y;
        }
    }
}

// The DIB form takes what the header says it holds: masks only with BI_BITFIELDS (the default ones
// for BI_RGB), biClrUsed table entries, a palette behind a 124-byte header; compressed pictures and
// core headers of 16 bits are refused before any file is made.
TEST_F(BmpWriter, MasksAndColourTablesOfTheDibForm) {
    std::mt19937 rng(13);
    struct Case {
        const char* what;
        int bits;
        uint32_t compression;
        uint32_t written[3];
    } maskCases[] = {
        {"16 bits 5-6-5", 16, 3, {0xF800, 0x07E0, 0x001F}},
        {"16 bits BI_RGB", 16, 0, {0x7C00, 0x03E0, 0x001F}},
        {"32 bits BI_RGB", 32, 0, {0xFF0000, 0xFF00, 0xFF}},
    };
    for (const auto& c : maskCases) {
        SCOPED_TRACE(c.what);
        Dib p = randomDib(rng, c.bits, 5, 3, false);
        // A BI_RGB header comes alone: nothing behind it may be read.
        std::vector<uint8_t> packed(40);
        if (c.compression == 3) packed.resize(52);
        p.header.Header.biCompression = c.compression;
        std::memcpy(packed.data(), &p.header, packed.size());
        ImageDescriptor d = p.descriptor();
        BmpWriteParams w = record("m.bmp");
        ASSERT_EQ(NyBmpWriteDIB(&d, &w, packed.data()), 0u);
        const ReadBack r = readBack(dir.path("m.bmp"));
        ASSERT_EQ(r.status, 0u) << "the reader takes 16- and 32-bit files only with their masks";
        EXPECT_EQ(le32(r.file, 10), 66u);
        EXPECT_EQ(le32(r.file, 30), 3u);
        EXPECT_EQ(std::memcmp(r.header.ColourTable, c.written, 12), 0);
        EXPECT_EQ(r.rows, p.rows);
    }

    // An 8-bit header whose table holds biClrUsed entries: those are written, the rest as zeros.
    for (uint32_t used : {2u, 256u, 300u}) {
        SCOPED_TRACE(testing::Message() << "biClrUsed " << used);
        Dib p = randomDib(rng, 8, 6, 2, false);
        p.header.Header.biClrUsed = used;
        const uint32_t held = used <= 256 ? used : 256;
        std::vector<uint8_t> packed(40 + 4 * held);
        std::memcpy(packed.data(), &p.header, packed.size());
        ImageDescriptor d = p.descriptor();
        BmpWriteParams w = record("t.bmp");
        ASSERT_EQ(NyBmpWriteDIB(&d, &w, packed.data()), 0u);
        const ReadBack r = readBack(dir.path("t.bmp"));
        EXPECT_EQ(le32(r.file, 10), 1078u);
        EXPECT_EQ(r.header.Header.biClrUsed, used);
        EXPECT_EQ(std::memcmp(r.header.ColourTable, p.header.ColourTable, 4 * held), 0);
        for (uint32_t i = held; i < 256; ++i) EXPECT_EQ(r.header.ColourTable[i].Red, 0);
        EXPECT_EQ(r.rows, p.rows);
    }

    // A 124-byte header: its palette lies behind the whole header; the file gets a 40-byte one.
    {
        Dib p = randomDib(rng, 4, 9, 2, true);
        std::vector<uint8_t> packed(124 + 64, 0x5A);
        p.header.Header.biSize = 124;
        std::memcpy(packed.data(), &p.header, 40);
        std::memcpy(packed.data() + 124, p.header.ColourTable, 64);
        ImageDescriptor d = p.descriptor();
        BmpWriteParams w = record("v5.bmp");
        ASSERT_EQ(NyBmpWriteDIB(&d, &w, packed.data()), 0u);
        const ReadBack r = readBack(dir.path("v5.bmp"));
        EXPECT_EQ(le32(r.file, 14), 40u);
        EXPECT_EQ(std::memcmp(r.header.ColourTable, p.header.ColourTable, 64), 0);
    }

    struct Refused {
        const char* what;
        int bits;
        uint32_t compression;
        bool core;
    } refused[] = {
        {"RLE8", 8, 1, false},
        {"RLE4", 4, 2, false},
        {"BI_BITFIELDS with 8 bits", 8, 3, false},
        {"JPEG", 24, 4, false},
        {"2 bits", 2, 0, false},
        {"core header of 16 bits", 16, 0, true},
        {"core header of 2 bits", 2, 0, true},
    };
    for (const auto& c : refused) {
        Dib p = randomDib(rng, c.bits, 4, 2, false);
        p.header.Header.biCompression = c.compression;
        const std::vector<uint8_t> packed = coreHeader(p);
        ImageDescriptor d = p.descriptor();
        BmpWriteParams w = record("x.bmp");
        EXPECT_EQ(NyBmpWriteDIB(&d, &w, c.core ? (const void*)packed.data() : &p.header), 25u) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.path("x.bmp"))) << c.what;
    }
}

// Every file of the public suite that the reader takes comes out of NyBmpReadDIB and NyBmpWriteDIB
// as the same picture: geometry, table or masks, and every row.
TEST_F(BmpWriter, PublicSuiteSurvivesReadAndWrite) {
    const auto root = fixturesDir() / "bmpsuite";
    if (fixturesDir().empty() || !std::filesystem::exists(root))
        GTEST_SKIP() << "bmpsuite fixtures are absent";
    int written = 0;
    for (const char* folder : {"g", "q"})
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            if (entry.path().extension() != ".bmp") continue;
            const std::string name = entry.path().filename().string();
            const ReadBack in = readBack(entry.path());
            if (in.status != 0 || in.header.Header.biBitCount == 2) continue;
            Dib p;
            p.header = in.header;
            p.rows = in.rows;
            ImageDescriptor d = p.descriptor();
            BmpWriteParams w = record("s.bmp");
            ASSERT_EQ(NyBmpWriteDIB(&d, &w, &p.header), 0u) << name;
            const ReadBack out = readBack(dir.path("s.bmp"));
            ASSERT_EQ(out.status, 0u) << name;
            const int bits = p.header.Header.biBitCount;
            // The table holds biClrUsed entries when that is set (the reader takes them all).
            const uint32_t used = p.header.Header.biClrUsed, full = bits <= 8 ? 1u << bits : 0;
            const uint32_t tableBytes = bits <= 8    ? 4 * (used && used <= full ? used : full)
                                        : bits == 24 ? 0
                                                     : 12;
            EXPECT_EQ(out.header.Header.biWidth, p.width()) << name;
            EXPECT_EQ(std::memcmp(out.header.ColourTable, in.header.ColourTable, tableBytes), 0) << name;
            for (int y = 0; y < p.height(); ++y)
                ASSERT_EQ(std::memcmp(out.row(p.height() - 1 - y), p.pictureRow(y), p.stride()), 0)
                    << name << " picture row " << y;
            ++written;
        }
    EXPECT_GT(written, 40);
}

TEST_F(BmpWriter, ArgumentChecksInOrder) {
    BoxRecorder boxes;
    BitImage image(16, 2);
    const ImageDescriptor good = image.descriptor(300); // Quiet clear: a box unless a check stops early
    BmpWriteParams w = record("a.bmp", 0);
    auto with = [&](auto change) {
        ImageDescriptor d = good;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        ImageDescriptor d;
        uint32_t status;
    } cases[] = {
        {"Width 0", with([](auto& d) { d.Width = 0; }), 21},
        {"Width negative", with([](auto& d) { d.Width = -5; }), 21},
        {"Height 0", with([](auto& d) { d.Height = 0; }), 22},
        {"BytesPerRow 0 (Height checked first)", with([](auto& d) { d.BytesPerRow = 0, d.Planes = 2; }), 23},
        {"BytesPerRow beyond a file's width", with([](auto& d) { d.BytesPerRow = 0x7FFFFFF0; }), 23},
        {"Planes 2 before bit count 2", with([](auto& d) { d.Planes = 2, d.BitsPerPixel = 2; }), 26},
        {"bit count 2", with([](auto& d) { d.BitsPerPixel = 2; }), 25},
        {"no pixels (bit count checked first)", with([](auto& d) { d.Pixels = nullptr, d.BitsPerPixel = 3; }),
         25},
        {"no pixels", with([](auto& d) { d.Pixels = nullptr; }), 24},
        {"8 bits", with([](auto& d) { d.BitsPerPixel = 8; }), 25},
        {"file beyond 4 GB", with([](auto& d) { d.BytesPerRow = 0x1000000, d.Height = 300; }), 22},
    };
    for (const auto& c : cases) EXPECT_EQ(NyBmpWrite(&c.d, &w), c.status) << c.what;
    EXPECT_EQ(NyBmpWrite(nullptr, &w), 20u);
    EXPECT_EQ(NyBmpWrite(&good, nullptr), 10u);
    ImageDescriptor d = good;
    EXPECT_EQ(NyBmpWriteBitmap(nullptr, &w, nullptr), 20u);
    EXPECT_EQ(NyBmpWriteBitmap(&d, nullptr, nullptr), 10u);
    EXPECT_EQ(NyBmpWriteBitmap(&d, &w, nullptr), 32u);
    int notABitmap = 0;
    EXPECT_EQ(NyBmpWriteBitmap(&d, &w, &notABitmap), 32u);
    HeaderBuffer header{};
    header.Header = {40, 16, 2, 1, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(NyBmpWriteDIB(nullptr, &w, &header), 20u);
    EXPECT_EQ(NyBmpWriteDIB(&d, nullptr, &header), 10u);
    EXPECT_EQ(NyBmpWriteDIB(&d, &w, nullptr), 33u);
    struct DibCase {
        const char* what;
        int32_t width, height;
        uint16_t planes;
        uint32_t status;
    } dibCases[] = {
        {"width 0", 0, 2, 1, 21},
        {"width -2^31", INT32_MIN, 2, 1, 21},
        {"height 0", 16, 0, 1, 22},
        {"file beyond 4 GB", 0x7FFFFFF, 0x100, 1, 22},
        {"row beyond 2^31", 0x7FFFFFFF, 1, 1, 23},
        {"planes 3", 16, -2, 3, 26},
    };
    for (const auto& c : dibCases) {
        HeaderBuffer h = header;
        h.Header.biWidth = c.width, h.Header.biHeight = c.height, h.Header.biPlanes = c.planes;
        if (c.status == 23) h.Header.biBitCount = 32, h.Header.biCompression = 0;
        EXPECT_EQ(NyBmpWriteDIB(&d, &w, &h), c.status) << c.what;
    }
    d.Pixels = nullptr;
    EXPECT_EQ(NyBmpWriteDIB(&d, &w, &header), 24u);
    EXPECT_TRUE(boxes.boxes.empty()) << "checks before the report switch show no box";
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.bmp")));

    // The record: FileName, then Mode (Quiet and the reserved bit are cleared for the call, and
    // Mode comes back as its low 8 bits); these failures show the box.
    BmpWriteParams noName = w;
    noName.FileName = nullptr;
    EXPECT_EQ(NyBmpWrite(&good, &noName), 34u);
    for (uint32_t mode : {1u, 0x41u, 0x160u}) {
        BmpWriteParams badMode = w;
        badMode.Mode = mode;
        EXPECT_EQ(NyBmpWriteDIB(&good, &badMode, &header), 40u) << mode;
        EXPECT_EQ(badMode.Mode, mode & 0xFF);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.bmp"))) << "no file for a bad Mode";
    ASSERT_EQ(boxes.boxes.size(), 2u) << "34 and Mode 1 show the box, the Quiet ones not";
    EXPECT_NE(boxes.boxes.back().text.find("NY1BMP32.DLL Version 1.20\nStatus\t40\n"), std::string::npos);
    // Quiet in Mode or in the descriptor: no box; both clear: a box with status 0.
    BmpWriteParams quiet = w;
    quiet.Mode = 0x60;
    EXPECT_EQ(NyBmpWrite(&good, &quiet), 0u);
    EXPECT_EQ(quiet.Mode, 0x60u);
    ImageDescriptor quietImage = image.descriptor(300 | NY_QUIET);
    EXPECT_EQ(NyBmpWriteDIB(&quietImage, &w, &header), 0u);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(NyBmpWrite(&good, &w), 0u);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_NE(boxes.boxes.back().text.find("Status\t0\n"), std::string::npos);

    EXPECT_EQ(NyBmpWriteInit(nullptr, 16), 10u);
    BmpWriteParams init;
    std::memset(&init, 0xEE, sizeof init);
    EXPECT_EQ(NyBmpWriteInit(&init, sizeof init + 4), 0u);
    EXPECT_EQ(init.FileName, nullptr);
    EXPECT_EQ(init.Mode, 0u);
    EXPECT_EQ(init.Length, sizeof init);
    std::memset(&init, 0xEE, sizeof init);
    EXPECT_EQ(NyBmpWriteInit(&init, 4), 0u);
    EXPECT_EQ(init.Length, 4u);
    EXPECT_EQ(init.Mode, 0xEEEEEEEEu);
}

TEST_F(BmpWriter, MemoryHandlesAndFailures) {
    BitImage image(16, 2);
    ImageDescriptor d = image.descriptor();
    HeaderBuffer header{};
    header.Header = {40, 16, 2, 1, 1, 0, 0, 0, 0, 0, 0};

    // Pixels through a memory handle: locked for the call only.
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE, image.bytes.size());
    std::memcpy(NyPlatformMemLock(block), image.bytes.data(), image.bytes.size());
    NyPlatformMemUnlock(block);
    ImageDescriptor viaHandle = d;
    viaHandle.Pixels = nullptr, viaHandle.MemoryHandle = block;
    BmpWriteParams w = record("h.bmp");
    EXPECT_EQ(NyBmpWrite(&viaHandle, &w), 0u);
    EXPECT_EQ(NyBmpWriteDIB(&viaHandle, &w, &header), 0u);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NyBmpWrite(&viaHandle, &w), 24u);
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NyBmpWriteDIB(&viaHandle, &w, &header), 24u);
    NyPlatformMemFree(block);

    // The bitmap form's working block: refused memory, failed copy of the rows.
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 2, 1, 1, nullptr);
    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    EXPECT_EQ(NyBmpWriteBitmap(&d, &w, bitmap), 92u);
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NyBmpWriteBitmap(&d, &w, bitmap), 92u);
    NyPlatformFailAfter(NyFaultBitmapBits, 1);
    EXPECT_EQ(NyBmpWriteBitmap(&d, &w, bitmap), 32u);
    NyPlatformBitmapDelete(bitmap);

    // Files: a folder that does not exist, and a device that is always full.
    BmpWriteParams missing = w;
    const std::string nowhere = dir.path("no-such-folder/x.bmp").string();
    missing.FileName = nowhere.c_str();
    EXPECT_EQ(NyBmpWrite(&d, &missing), 82u);
    EXPECT_EQ(NyBmpWriteDIB(&d, &missing, &header), 82u);
#ifndef _WIN32
    if (std::filesystem::exists("/dev/full")) {
        BmpWriteParams full = w;
        full.FileName = "/dev/full";
        EXPECT_EQ(NyBmpWrite(&d, &full), 84u);
        BitImage page(2480, 3508);
        ImageDescriptor big = page.descriptor();
        EXPECT_EQ(NyBmpWrite(&big, &full), 84u);
        HeaderBuffer pageHeader = header;
        pageHeader.Header.biWidth = 2480, pageHeader.Header.biHeight = 3508;
        EXPECT_EQ(NyBmpWriteDIB(&big, &full, &pageHeader), 84u);
    }
#endif
}

} // namespace
