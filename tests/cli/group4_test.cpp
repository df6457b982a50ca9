// The group 4 coder: every page of a table decodes through libtiff's decoder to the same pixels,
// and comes out byte for byte as libtiff's own coder makes it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tiffio.h>

#include "bench/page_generator.h"
#include "cli/page_files.h"
#include "tests/cli/tool.h"
#include "tests/support/files.h"

using namespace nyvorn::cli;

namespace {

Page blankPage(int width, int height) {
    Page page;
    page.allocate(width, height, 1);
    std::fill(page.pixels.begin(), page.pixels.end(), 0);
    return page;
}

void setInk(Page& page, int x, int y) {
    page.row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
}

// Every run length from 1 to `longest` in both colours, row after row, so that every terminating
// and make-up code of either colour is written.
Page everyRunLength(int width, int longest) {
    std::vector<std::vector<std::pair<int, int>>> rows(1); // the black runs of each row: start, length
    int x = 0;
    for (int length = 1; length <= longest; ++length) {
        // A black run of this length, then a white one of the same length.
        if (x + 2 * length > width) rows.emplace_back(), x = 0;
        rows.back().push_back({x, length});
        x += 2 * length;
    }
    Page page = blankPage(width, int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (auto [start, length] : rows[y])
            for (int i = 0; i < length; ++i) setInk(page, start + i, int(y));
    return page;
}

Page randomPage(int width, int height, uint32_t seed, int density) {
    std::mt19937 rng(seed);
    Page page = blankPage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (int(rng() % 100) < density) setInk(page, x, y);
    return page;
}

// Garbage in the padding bits past the width: the coder must not see it.
Page withDirtyPadding(Page page) {
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = page.row(y);
        const int used = (page.width + 7) / 8;
        if (page.width % 8) row[used - 1] |= uint8_t(0xFF >> (page.width % 8));
        for (int i = used; i < page.stride; ++i) row[i] = 0xA5;
    }
    return page;
}

void describeTiff(TIFF* tif, const Page& page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
}

// The page as libtiff's coder writes it: the strip of a group 4 TIFF file.
std::vector<uint8_t> libtiffGroup4(const Page& page, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    describeTiff(tif, page);
    std::vector<uint8_t> row(std::size_t(page.stride));
    const int used = (page.width + 7) / 8;
    for (int y = 0; y < page.height; ++y) {
        std::copy(page.row(y), page.row(y) + page.stride, row.begin());
        if (page.width % 8) row[used - 1] &= uint8_t(0xFF00 >> (page.width % 8));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> strip(std::size_t(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(tif);
    return strip;
}

// `data` decoded by libtiff as the one strip of a group 4 TIFF file of the page's size.
Page libtiffDecode(const Page& like, const std::vector<uint8_t>& data, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    describeTiff(tif, like);
    TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(data.data()), tmsize_t(data.size()));
    TIFFClose(tif);
    Page page = blankPage(like.width, like.height);
    tif = TIFFOpen(path.c_str(), "r");
    for (int y = 0; y < page.height; ++y) EXPECT_GE(TIFFReadScanline(tif, page.row(y), uint32_t(y), 0), 0);
    TIFFClose(tif);
    return page;
}

bool samePixels(const Page& a, const Page& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.ink(x, y) != b.ink(x, y)) {
                ADD_FAILURE() << "first difference at " << x << ", " << y;
                return false;
            }
    return true;
}

TEST(Group4, DecodesExactlyAndMatchesLibtiff) {
    struct Case {
        const char* name;
        Page page;
    };
    Page blackPage = blankPage(37, 5);
    std::fill(blackPage.pixels.begin(), blackPage.pixels.end(), 0xFF);
    Page checker = blankPage(33, 9); // single-pixel runs, each row the other phase of the one above
    for (int y = 0; y < checker.height; ++y)
        for (int x = (y & 1); x < checker.width; x += 2) setInk(checker, x, y);
    Page column = blankPage(1, 40); // width 1: ink on every third row
    for (int y = 0; y < column.height; y += 3) setInk(column, 0, y);
    Page edges = blankPage(19, 4); // ink at the first and last pixel, then a row of both
    setInk(edges, 0, 0), setInk(edges, 18, 1), setInk(edges, 0, 2), setInk(edges, 18, 2);
    Page wideRuns = blankPage(6000, 3); // runs beyond the longest make-up code, in both colours
    for (int x = 100; x < 5900; ++x) setInk(wideRuns, x, 1);
    for (int x = 0; x < 6000; ++x) setInk(wideRuns, x, 2);
    const std::vector<Case> cases = {
        {"all white", blankPage(2480, 7)},
        {"all black", blackPage},
        {"width 1, all white", blankPage(1, 3)},
        {"width 1", column},
        {"single-pixel runs", checker},
        {"ink at the edges", edges},
        {"every run length", everyRunLength(3000, 2700)},
        {"runs past 2560", wideRuns},
        {"odd width, sparse", randomPage(13, 50, 1, 10)},
        {"odd width, dense", randomPage(2551, 20, 2, 50)},
        {"odd width, dirty padding", withDirtyPadding(randomPage(1001, 30, 3, 20))},
        {"standard page", test::toPage(ny::bench::makePage())},
    };
    ny::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data;
        ASSERT_TRUE(group4Data(c.page, data));
        EXPECT_TRUE(samePixels(libtiffDecode(c.page, data, dir.path("d.tif").string()), c.page));
        EXPECT_TRUE(data == libtiffGroup4(c.page, dir.path("r.tif").string()));
    }
}

} // namespace
