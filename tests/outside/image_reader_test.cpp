// Ny132: BMP files read exactly as the BMP module reads them (the public bmpsuite), TIFF and PNG
// files (made here) give the pixels of their BMP twin or of their source, and bad input gives
// its documented status without leaving memory behind.
#include <gtest/gtest.h>

#ifdef NY_TEST_TIFF_PNG
#include <sys/stat.h>
#include <zlib.h>
#endif

#include <cstring>
#include <filesystem>
#include <random>

#include "nyvorn/bmp.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/platform.h"
#include "nyvorn/symbol_reader.h"
#include "tests/outside/pictures.h"
#include "tests/outside/symbols.h"
#include "tests/support/files.h"

using namespace ny::test;

namespace {

struct Read {
    uint32_t status = 0;
    ImageDescriptor image{};
    HeaderBuffer header{};
    Read() = default;
    Read(const Read&) = delete;
    ~Read() { Ny1ReadFreeMemory(image.MemoryHandle, &image.Pixels); }
};

void readImage(const std::filesystem::path& file, Read& r, uint32_t mode = NY_IMAGE_READ_ALL) {
    const std::string name = file.string();
    ImageReadParams record{};
    record.FileName = name.c_str();
    record.Mode = mode;
    record.Length = sizeof record;
    r.status = Ny1ReadDIB(&r.image, &record, &r.header);
}

Colours picture(std::mt19937& rng, int width, int height, const std::vector<uint32_t>& colours) {
    Colours c;
    c.width = width, c.height = height;
    for (int i = 0; i < width * height; ++i) c.pixels.push_back(colours[rng() % colours.size()]);
    return c;
}

} // namespace

TEST(ImageReader, BmpSuiteReadsAsTheBmpModuleReadsIt) {
    const auto root = fixturesDir() / "bmpsuite";
    if (fixturesDir().empty() || !std::filesystem::exists(root))
        GTEST_SKIP() << "bmpsuite fixtures are absent";
    int files = 0;
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            if (entry.path().extension() != ".bmp") continue;
            ++files;
            const std::string name = entry.path().string();
            BmpReadParams bmpRecord;
            NyBmpReadInit(&bmpRecord, sizeof bmpRecord);
            bmpRecord.FileName = name.c_str();
            bmpRecord.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
            ImageDescriptor expected;
            HeaderBuffer expectedHeader;
            const uint32_t expectedStatus = NyBmpReadDIB(&expected, &bmpRecord, &expectedHeader);
            Read r;
            readImage(entry.path(), r);
            ASSERT_EQ(r.status, expectedStatus) << name;
            if (r.status == 0) {
                EXPECT_EQ(std::memcmp(&r.header, &expectedHeader, sizeof r.header), 0) << name;
                ImageDescriptor a = r.image, b = expected;
                EXPECT_EQ(std::memcmp(a.Pixels, b.Pixels, size_t(a.Height) * size_t(a.BytesPerRow)), 0)
                    << name;
                a.Pixels = b.Pixels = nullptr;
                a.MemoryHandle = b.MemoryHandle = nullptr;
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name;
            } else {
                EXPECT_EQ(r.image.Pixels, nullptr);
                EXPECT_EQ(r.image.MemoryHandle, nullptr);
            }
            NyBmpReadFreeMemory(expected.MemoryHandle, expected.Pixels);
        }
    }
    EXPECT_GT(files, 80);
}

#ifdef NY_TEST_TIFF_PNG

namespace {

// The colour of pixel (x, y), the top row being 0, as 0x00RRGGBB.
uint32_t colourAt(const Read& r, int x, int y) {
    const int row = r.header.Header.biHeight > 0 ? r.image.Height - 1 - y : y;
    const uint8_t* p =
        static_cast<const uint8_t*>(r.image.Pixels) + size_t(row) * size_t(r.image.BytesPerRow);
    int index;
    switch (r.image.BitsPerPixel) {
    case 1:
        index = p[x / 8] >> (7 - x % 8) & 1;
        break;
    case 4:
        index = x % 2 ? p[x / 2] & 15 : p[x / 2] >> 4;
        break;
    case 8:
        index = p[x];
        break;
    default:
        return uint32_t(p[3 * x + 2]) << 16 | uint32_t(p[3 * x + 1]) << 8 | p[3 * x];
    }
    const NyRgbQuad& q = r.header.ColourTable[index];
    return uint32_t(q.Red) << 16 | uint32_t(q.Green) << 8 | q.Blue;
}

uint32_t greyOf(uint32_t c) {
    const uint32_t v = ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3;
    return v << 16 | v << 8 | v;
}

} // namespace

// A black-and-white picture (of a width that ends inside a byte) as a G4 TIFF either way round,
// as a one-bit PNG and as its BMP twin: the same pixels, 1 bit per pixel, 300 dpi. And the symbol
// reader reads a symbol through each of them alike.
TEST(ImageReader, BilevelTiffAndPngGiveThePixelsOfTheirBmpTwin) {
    TempDir dir;
    std::mt19937 rng(17);
    Colours page = picture(rng, 203, 67, {0x000000, 0xFFFFFF});
    writeAll(dir.path("twin.bmp"), bmp1(page, 300));
    writeAll(dir.path("grey1.png"), png(page, PngKind::Grey1, 300));
    ASSERT_TRUE(tiff(dir.path("g4.tif"), page, TiffKind::BilevelG4, 300, false));
    ASSERT_TRUE(tiff(dir.path("g4black.tif"), page, TiffKind::BilevelG4MinIsBlack, 300, true));
    Read twin;
    readImage(dir.path("twin.bmp"), twin);
    ASSERT_EQ(twin.status, 0u);
    for (const char* name : {"grey1.png", "g4.tif", "g4black.tif"}) {
        Read r;
        readImage(dir.path(name), r);
        ASSERT_EQ(r.status, 0u) << name;
        EXPECT_EQ(r.image.BitsPerPixel, 1) << name;
        EXPECT_EQ(r.image.Width, 203);
        EXPECT_EQ(r.image.Height, 67);
        EXPECT_EQ(r.image.BytesPerRow, 28);
        EXPECT_EQ(r.image.XResolution, 300u) << name;
        EXPECT_EQ(r.image.YResolution, 300u) << name;
        EXPECT_LT(r.header.Header.biHeight, 0) << name << ": rows top row first";
        int differ = 0;
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 203; ++x) differ += colourAt(r, x, y) != colourAt(twin, x, y);
        EXPECT_EQ(differ, 0) << name;
    }

    // A symbol, upright and light on dark, read from each kind of file.
    std::vector<uint8_t> message = {'B', 'O', 'A', 'R', 'D', ' ', '4', '2'};
    WrittenSymbol w = writeSymbol(message, 0, 0, 0, 6);
    ASSERT_EQ(w.status, 0u);
    Colours board;
    board.width = w.image.width + 40, board.height = w.image.height + 40;
    board.pixels.assign(size_t(board.width) * size_t(board.height), 0x000000);
    for (int y = 0; y < w.image.height; ++y)
        for (int x = 0; x < w.image.width; ++x)
            board.pixels[size_t(y + 20) * size_t(board.width) + size_t(x + 20)] =
                w.image.ink(x, y) ? 0xFFFFFF : 0;
    writeAll(dir.path("board.bmp"), bmp1(board, 300));
    writeAll(dir.path("board.png"), png(board, PngKind::Grey1, 0));
    ASSERT_TRUE(tiff(dir.path("board.tif"), board, TiffKind::BilevelG4, 300, false));
    writeAll(dir.path("board.jpg"), jpeg(board, true, 300, 90));
    writeAll(dir.path("board-colour.jpg"), jpeg(board, false, 300, 75));
    for (const char* name : {"board.bmp", "board.png", "board.tif", "board.jpg", "board-colour.jpg"}) {
        Read r;
        readImage(dir.path(name), r);
        ASSERT_EQ(r.status, 0u) << name;
        SymbolReadParams record{};
        record.Length = sizeof record;
        record.Flags = NY_SYMBOL_READ_BOTH_POLARITIES;
        ASSERT_EQ(Ny7ReadDIB(&r.image, &record, &r.header), 0u) << name;
        ASSERT_EQ(record.SymbolCount, 1u) << name;
        const auto* entry = static_cast<const SymbolResult*>(record.Results);
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(entry + 1),
                                       reinterpret_cast<const uint8_t*>(entry + 1) + entry->DataLength),
                  message)
            << name;
        EXPECT_NEAR(entry->CentreX, board.width / 2.0, 6) << name;
        EXPECT_NEAR(entry->CentreY, board.height / 2.0, 6) << name;
        EXPECT_EQ(entry->Properties & NY_SYMBOL_LIGHT_ON_DARK, NY_SYMBOL_LIGHT_ON_DARK) << name;
        Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    }
}

// Grey, palette and colour pictures: their colours (grey levels for grey files), at 8 or 24 bits
// per pixel; the resolution from inches or centimetres; transparency over white.
TEST(ImageReader, GreyPaletteAndColourTiffAndPng) {
    TempDir dir;
    std::mt19937 rng(23);
    const std::vector<uint32_t> few = {0x102030, 0xFF0000, 0x00FF80, 0x808080, 0xFFFFFF, 0x000000, 0x123456};
    const Colours many =
        picture(rng, 61, 29, {0x000000, 0xFFFFFF, 0x7F7F7F, 0x3366CC, 0xCC6633, 0x00FFFF, 0xF0E0D0});
    const Colours palette = picture(rng, 61, 29, few);
    std::vector<bool> half(61 * 29);
    for (size_t i = 0; i < half.size(); ++i) half[i] = rng() % 4 == 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // empty: a TIFF
        TiffKind tiffKind;
        const Colours* source;
        int bits;
        bool grey;
        uint32_t dpi;
    } cases[] = {
        {"grey8.png", png(many, PngKind::Grey8, 200), TiffKind::Grey8, &many, 8, true, 200},
        {"palette4.png", png(palette, PngKind::Palette4, 96), TiffKind::Grey8, &palette, 8, false, 96},
        {"rgb.png", png(many, PngKind::Rgb8, 0), TiffKind::Grey8, &many, 24, false, 0},
        {"rgba.png", png(many, PngKind::Rgba8, 300, &half), TiffKind::Grey8, &many, 24, false, 300},
        {"grey8.tif", {}, TiffKind::Grey8, &many, 8, true, 150},
        {"palette8.tif", {}, TiffKind::Palette8, &palette, 8, false, 300},
        {"rgb.tif", {}, TiffKind::RgbLzw, &many, 24, false, 600},
    };
    for (const Case& c : cases) {
        if (c.bytes.empty())
            ASSERT_TRUE(tiff(dir.path(c.name), *c.source, c.tiffKind, c.dpi, c.dpi == 600));
        else
            writeAll(dir.path(c.name), c.bytes);
        Read r;
        readImage(dir.path(c.name), r);
        ASSERT_EQ(r.status, 0u) << c.name;
        EXPECT_EQ(r.image.BitsPerPixel, c.bits) << c.name;
        EXPECT_EQ(r.image.XResolution, c.dpi) << c.name;
        int differ = 0;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 61; ++x) {
                const uint32_t want = c.grey ? greyOf(c.source->at(x, y)) : c.source->at(x, y);
                const uint32_t got = colourAt(r, x, y);
                if (std::string(c.name) == "rgba.png" && half[size_t(y) * 61 + size_t(x)]) {
                    // Half transparent: between the colour and white, channel by channel.
                    for (int s = 0; s < 24; s += 8)
                        if ((got >> s & 255) < (want >> s & 255)) ++differ;
                } else if (got != want) {
                    ++differ;
                }
            }
        EXPECT_EQ(differ, 0) << c.name;
    }
}

#endif

TEST(ImageReader, HeaderOnlyAndRelease) {
    TempDir dir;
    std::mt19937 rng(5);
    writeAll(dir.path("a.bmp"), bmp1(picture(rng, 40, 30, {0, 0xFFFFFF}), 300));
    const long blocks = NyPlatformMemBlockCount();
    {
        Read r;
        readImage(dir.path("a.bmp"), r, NY_IMAGE_READ_HEADER_ONLY | 0x40);
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.image.Width, 40);
        EXPECT_EQ(r.image.Pixels, nullptr);
        EXPECT_EQ(r.header.Header.biBitCount, 1);
    }
    Read r;
    readImage(dir.path("a.bmp"), r);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks + 1);
    // Released by its address alone; the address is cleared.
    Ny1ReadFreeMemory(nullptr, &r.image.Pixels);
    EXPECT_EQ(r.image.Pixels, nullptr);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    r.image.MemoryHandle = nullptr;
    Ny1ReadFreeMemory(nullptr, nullptr);
}

// PNM files (and, in the Linux build, JPEG files) go through the tool's own decoders: 1-bit pages
// with black ink as a set bit, grey at 8 bits with a grey ramp, colour at 24 bits, blue first; a
// header that claims a huge picture, or more pixels than the file holds, is refused before the
// pixel memory is taken.
TEST(ImageReader, PnmAndJpegThroughTheToolsDecoders) {
    TempDir dir;
    auto file = [](const std::string& head, std::vector<uint8_t> data) {
        std::vector<uint8_t> bytes(head.begin(), head.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    writeAll(dir.path("bits.pbm"), file("P4\n10 2\n", {0x80, 0x40, 0xFF, 0xC0}));
    writeAll(dir.path("grey.pgm"), file("P5\n3 1\n255\n", {0, 128, 255}));
    writeAll(dir.path("colour.ppm"), file("P6\n2 1\n255\n", {10, 20, 30, 200, 100, 50}));
    const long blocks = NyPlatformMemBlockCount();
    {
        Read r;
        readImage(dir.path("bits.pbm"), r);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.image.BitsPerPixel, 1);
        EXPECT_EQ(r.image.PaperIsOne, 0); // a set bit is ink
        const auto* p = static_cast<const uint8_t*>(r.image.Pixels);
        EXPECT_EQ(p[0], 0x80);
        EXPECT_EQ(p[1], 0x40);
        EXPECT_EQ(p[r.image.BytesPerRow], 0xFF);
        EXPECT_EQ(p[r.image.BytesPerRow + 1], 0xC0);
    }
    {
        Read r;
        readImage(dir.path("grey.pgm"), r);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.image.BitsPerPixel, 8);
        const auto* p = static_cast<const uint8_t*>(r.image.Pixels);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 128, 255}));
        EXPECT_EQ(r.header.ColourTable[128].Red, 128);
    }
    {
        Read r;
        readImage(dir.path("colour.ppm"), r);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.image.BitsPerPixel, 24);
        const auto* p = static_cast<const uint8_t*>(r.image.Pixels);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{30, 20, 10, 50, 100, 200}));
    }
    const std::filesystem::path hostile = std::filesystem::path(NYVORN_SOURCE_DIR) / "tests/cli/hostile";
    for (const auto& [name, status] : {std::pair{"huge.pgm", 86u}, std::pair{"short.pgm", 83u}}) {
        Read r;
        readImage(hostile / name, r);
        EXPECT_EQ(r.status, status) << name;
        EXPECT_EQ(r.image.Pixels, nullptr) << name;
    }
#ifdef NY_TEST_TIFF_PNG
    {
        Read r;
        readImage(hostile / "huge.jpg", r);
        EXPECT_EQ(r.status, 86u);
    }
    const std::filesystem::path scan = fixturesDir() / "scans/1555.007.jpg";
    if (std::filesystem::exists(scan)) {
        Read r;
        readImage(scan, r);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.image.Width, 944);
        EXPECT_EQ(r.image.Height, 1472);
        EXPECT_EQ(r.image.BitsPerPixel, 24);
    }
#endif
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
}

#ifdef NY_TEST_TIFF_PNG
// A colour TIFF with an unassociated alpha comes out composited over white once, as the tool
// composites it (libtiff's RGBA reader has already multiplied the colours by their alpha).
TEST(ImageReader, TiffAlphaOverWhite) {
    TempDir dir;
    const std::string path = dir.path("alpha.tif").string();
    // By hand: 2 x 1 pixels, 8-bit RGB with an unassociated alpha sample, one uncompressed strip.
    Bytes t;
    t.raw({'I', 'I', 42, 0}).u32(8);
    const int entries = 11, pixels = 8 + 2 + entries * 12 + 4, bits = pixels + 8;
    t.u16(entries);
    auto entry = [&t](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        t.u16(tag).u16(type).u32(count).u32(value);
    };
    entry(256, 3, 1, 2), entry(257, 3, 1, 1), entry(258, 3, 4, uint32_t(bits)), entry(259, 3, 1, 1);
    entry(262, 3, 1, 2), entry(273, 4, 1, uint32_t(pixels)), entry(277, 3, 1, 4), entry(278, 3, 1, 1);
    entry(279, 4, 1, 8), entry(284, 3, 1, 1), entry(338, 3, 1, 2); // 338: ExtraSamples, 2 unassociated
    t.u32(0);
    t.raw({200, 100, 50, 128, 0, 0, 0, 0}); // half-transparent orange, invisible black
    t.u16(8).u16(8).u16(8).u16(8);
    writeAll(path, t.data);
    Read r;
    readImage(path, r);
    ASSERT_EQ(r.status, 0u);
    ASSERT_EQ(r.image.BitsPerPixel, 24);
    const auto* p = static_cast<const uint8_t*>(r.image.Pixels);
    // Blue, green, red: (level * 128 + 255 * 127) / 255, within libtiff's rounding of the product
    // (compositing twice would give 127, 152 and 177); the invisible pixel is paper.
    const int want[6] = {152, 177, 228, 255, 255, 255};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[i], want[i], 1) << i;
}
#endif

TEST(ImageReader, BadInput) {
    TempDir dir;
    std::mt19937 rng(9);
    const Colours small = picture(rng, 30, 20, {0, 0xFFFFFF});
    writeAll(dir.path("text.bmp"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
#ifdef NY_TEST_TIFF_PNG
    std::vector<uint8_t> pngBytes = png(small, PngKind::Grey8, 0);
    writeAll(dir.path("cut.png"),
             std::vector<uint8_t>(pngBytes.begin(), pngBytes.begin() + long(pngBytes.size() / 2)));
    // A few hundred bytes that claim 20 000 x 20 000 grey pixels (400 MB): refused before the
    // memory is taken. The header chunk's check value is made anew.
    std::vector<uint8_t> huge = pngBytes;
    for (int at : {16, 20}) huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0x4E, huge[at + 3] = 0x20;
    const uint32_t check = uint32_t(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(check >> (24 - 8 * i));
    writeAll(dir.path("huge.png"), huge);
    // A JPEG cut short: the decoder would fill the rest with grey; refused instead.
    const std::vector<uint8_t> jpegBytes = jpeg(picture(rng, 64, 64, {0, 0xFFFFFF, 0x808080}), false, 0, 90);
    writeAll(dir.path("cut.jpg"),
             std::vector<uint8_t>(jpegBytes.begin(), jpegBytes.begin() + long(jpegBytes.size() * 2 / 3)));
    writeAll(dir.path("head.jpg"), std::vector<uint8_t>(jpegBytes.begin(), jpegBytes.begin() + 40));
#endif
    writeAll(dir.path("cut.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0});
#ifdef NY_TEST_TIFF_PNG
    // A FIFO without a writer: refused at once instead of waited on.
    ASSERT_EQ(mkfifo(dir.path("fifo.tif").c_str(), 0600), 0);
#endif
    std::vector<uint8_t> bmpBytes = bmp1(small, 0);
    writeAll(dir.path("cut.bmp"), std::vector<uint8_t>(bmpBytes.begin(), bmpBytes.end() - 20));
    const long blocks = NyPlatformMemBlockCount();
    struct Case {
        const char* file;
        uint32_t mode, status;
    } cases[] = {
        {"missing.bmp", 1, 82}, {"text.bmp", 1, 85}, {"cut.bmp", 1, 83},
#ifdef NY_TEST_TIFF_PNG
        {"cut.png", 1, 83},     {"cut.tif", 1, 83},  {"huge.png", 1, 86},
        {"cut.jpg", 1, 83},     {"head.jpg", 1, 83}, {"fifo.tif", 1, 82},
#else
        {"cut.tif", 1, 87},
#endif
        {"text.bmp", 3, 40},    {"text.bmp", 0, 40},
    };
    for (const Case& c : cases) {
        Read r;
        readImage(dir.path(c.file), r, c.mode);
        EXPECT_EQ(r.status, c.status) << c.file << " mode " << c.mode;
        EXPECT_EQ(r.image.Pixels, nullptr) << c.file;
        EXPECT_EQ(r.image.Size, sizeof(ImageDescriptor)) << c.file;
    }
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);

    ImageDescriptor image;
    ImageReadParams record{};
    HeaderBuffer header;
    EXPECT_EQ(Ny1ReadDIB(nullptr, &record, &header), 20u);
    EXPECT_EQ(Ny1ReadDIB(&image, nullptr, &header), 10u);
    EXPECT_EQ(Ny1ReadDIB(&image, &record, nullptr), 33u);
    record.Mode = 1;
    EXPECT_EQ(Ny1ReadDIB(&image, &record, &header), 34u);
}
