// Page files of the tool: the same pixels, resolution and polarity through every format, TIFF
// files in either photometric interpretation and fill order, multi-page TIFF page by page.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tiffio.h>

#include "cli/page_files.h"
#include "tests/support/files.h"

using namespace nyvorn::cli;

namespace {

Page randomPage(int width, int height, int bits, uint32_t seed) {
    std::mt19937 rng(seed);
    Page page;
    page.allocate(width, height, bits);
    page.xDpi = 204, page.yDpi = 98; // a fax page
    for (int y = 0; y < height; ++y) {
        uint8_t* row = page.row(y);
        const int used = (width * bits + 7) / 8;
        for (int i = 0; i < used; ++i) row[i] = uint8_t(rng());
        if (bits == 1 && width % 8) row[used - 1] &= uint8_t(0xFF00 >> (width % 8));
    }
    return page;
}

void writeFile(const std::string& path, const std::vector<Page>& pages) {
    std::string error;
    auto sink = PageSink::create(path, *formatOfPath(path), error);
    ASSERT_TRUE(sink) << error;
    for (const Page& p : pages) ASSERT_TRUE(sink->write(p, error)) << error;
    ASSERT_TRUE(sink->close(error)) << error;
}

std::vector<Page> readFile(const std::string& path) {
    std::string error;
    auto source = PageSource::open(path, error);
    EXPECT_TRUE(source) << error;
    std::vector<Page> pages;
    if (!source) return pages;
    for (Page p; source->next(p, error);) pages.push_back(p);
    EXPECT_EQ(error, "");
    return pages;
}

void expectSame(const Page& a, const Page& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.bitsPerPixel, b.bitsPerPixel);
    EXPECT_EQ(a.xDpi, b.xDpi);
    EXPECT_EQ(a.yDpi, b.yDpi);
    const int used = (a.width * a.bitsPerPixel + 7) / 8;
    for (int y = 0; y < a.height; ++y) ASSERT_EQ(std::memcmp(a.row(y), b.row(y), used), 0) << "row " << y;
}

TEST(PageFiles, RoundTripEveryFormatAndDepth) {
    ny::test::TempDir dir;
    for (const char* ext : {".tif", ".png"})
        for (int bits : {1, 8, 24}) {
            SCOPED_TRACE(std::string(ext) + " " + std::to_string(bits));
            const Page page = randomPage(37, 11, bits, uint32_t(bits));
            const std::string path = dir.path(std::string("p") + ext).string();
            writeFile(path, {page});
            const auto pages = readFile(path);
            ASSERT_EQ(pages.size(), 1u);
            expectSame(pages[0], page);
        }
}

TEST(PageFiles, MultiPageTiffPageByPage) {
    ny::test::TempDir dir;
    const std::vector<Page> pages = {randomPage(40, 9, 1, 1), randomPage(17, 30, 1, 2),
                                     randomPage(64, 3, 1, 3)};
    const std::string path = dir.path("pages.tiff").string();
    writeFile(path, pages);
    const auto back = readFile(path);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) expectSame(back[i], pages[i]);
}

TEST(PageFiles, TiffPolarityAndFillOrderOnInput) {
    ny::test::TempDir dir;
    const Page page = randomPage(21, 5, 1, 9);
    for (bool lsbFirst : {false, true})
        for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
            const std::string path = dir.path("in.tif").string();
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            ASSERT_TRUE(tif);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 21u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 5u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            // libtiff reverses the bits of what it stores when the tag asks for the other fill order.
            if (lsbFirst) TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 80.0f);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 40.0f);
            for (int y = 0; y < 5; ++y) {
                uint8_t line[4];
                for (int i = 0; i < 3; ++i)
                    line[i] =
                        photometric == PHOTOMETRIC_MINISWHITE ? page.row(y)[i] : uint8_t(~page.row(y)[i]);
                TIFFWriteScanline(tif, line, uint32_t(y), 0);
            }
            TIFFClose(tif);
            const auto back = readFile(path);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].xDpi, 203u); // 80 per cm
            EXPECT_EQ(back[0].yDpi, 102u);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(back[0].ink(x, y), page.ink(x, y))
                        << lsbFirst << " " << photometric << " " << x << "," << y;
        }
}

TEST(PageFiles, RefusesWhatItCannotRead) {
    ny::test::TempDir dir;
    std::string error;
    EXPECT_FALSE(PageSource::open(dir.path("missing.png").string(), error));
    EXPECT_NE(error.find("could not be opened"), std::string::npos) << error;
    ny::test::writeAll(dir.path("text.png"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(PageSource::open(dir.path("text.png").string(), error));
    EXPECT_NE(error.find("not a BMP, TIFF, PNG, JPEG or PNM file"), std::string::npos) << error;
    ny::test::writeAll(dir.path("bad.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});
    auto source = PageSource::open(dir.path("bad.png").string(), error);
    ASSERT_TRUE(source);
    Page page;
    EXPECT_FALSE(source->next(page, error));
    EXPECT_NE(error.find("not a readable PNG"), std::string::npos);
    ny::test::writeAll(dir.path("bad.tif"), {'I', 'I', 42, 0, 9, 9, 9, 9});
    error.clear();
    EXPECT_FALSE(PageSource::open(dir.path("bad.tif").string(), error));
    EXPECT_FALSE(error.empty());
}

TEST(PageFiles, Threshold) {
    Page grey;
    grey.allocate(3, 1, 8);
    grey.row(0)[0] = 10, grey.row(0)[1] = 127, grey.row(0)[2] = 128;
    const Page bits = threshold(grey, 128);
    EXPECT_TRUE(bits.ink(0, 0));
    EXPECT_TRUE(bits.ink(1, 0));
    EXPECT_FALSE(bits.ink(2, 0));
}

} // namespace
