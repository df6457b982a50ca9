// Damaged page files, in one table: a few small seed files of every format the tool reads, each
// cut at every sixteenth of its length and with single bits flipped along its length. Every
// damaged file must be refused or read as exactly the seed's pages: never fewer pages, never other
// pixels. Where a format has no check of its own (TIFF's compressed strips can decode to other
// valid pixels), a file read with other pixels is allowed only when libtiff itself, reading every
// strip and tile, reports nothing, or where the pages carry what it reported.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <random>
#include <tiffio.h>

#include "tests/cli/tool.h"

using namespace nyvorn::cli;
using namespace nyvorn::cli::test;

namespace {

Page drawn(int width, int height, int bits, uint32_t seed) {
    std::mt19937 rng(seed);
    Page page;
    page.allocate(width, height, bits);
    page.xDpi = page.yDpi = 200;
    // Blocks of one value, so that the compressed forms have runs to lose.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < page.stride; ++i)
            page.row(y)[i] = uint8_t(((y / 5 + i / 3) % 7 == 0) ? rng() : (y / 9 % 2 ? 0xFF : 0x00));
    if (bits == 1 && width % 8)
        for (int y = 0; y < height; ++y) page.row(y)[(width - 1) / 8] &= uint8_t(0xFF00 >> (width % 8));
    if (bits != 1)
        for (int y = 0; y < height; ++y)
            std::fill(page.row(y) + width * bits / 8, page.row(y) + page.stride, 0);
    return page;
}

// A palette TIFF through libtiff itself (LZW, strips of 4 rows): read through libtiff's RGBA reader.
void writePaletteTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    const uint32_t w = 41, h = 30;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(4));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
    uint16_t map[3][16];
    for (int i = 0; i < 16; ++i)
        map[0][i] = uint16_t(i * 4369), map[1][i] = uint16_t(65535 - i * 4369),
        map[2][i] = uint16_t(i % 3 * 30000);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    std::vector<uint8_t> line((w + 1) / 2);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            line[x / 2] =
                uint8_t(x % 2 ? (line[x / 2] & 0xF0) | ((x / 3 + y / 4) % 16) : ((x / 3 + y / 4) % 16) << 4);
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);
}

struct Seed {
    const char* name;
    std::function<void(const std::string&)> write;
    bool flips; // false for formats without any check of their data (BMP, PNM): cuts only
};

std::vector<Seed> seeds() {
    auto pages = [](std::vector<Page> p) { return [p](const std::string& file) { save(p, file); }; };
    return {
        {"three-page.tif", pages({drawn(203, 61, 1, 1), drawn(97, 40, 1, 2), drawn(150, 33, 1, 3)}), true},
        {"grey-lzw.tif", pages({drawn(61, 47, 8, 4)}), true},
        {"colour-lzw.tif", pages({drawn(29, 31, 24, 5)}), true},
        {"palette.tif", writePaletteTiff, true},
        {"bilevel.png", pages({drawn(203, 61, 1, 6)}), true},
        {"grey.png", pages({drawn(61, 47, 8, 7)}), true},
        {"colour.png", pages({drawn(29, 31, 24, 8)}), true},
        {"bilevel.bmp", pages({drawn(203, 61, 1, 9)}), false},
        {"grey.pgm",
         [](const std::string& file) {
             const Page page = drawn(61, 47, 8, 10);
             std::string text = "P5\n61 47\n255\n";
             for (int y = 0; y < page.height; ++y)
                 text.append(reinterpret_cast<const char*>(page.row(y)), 61);
             ny::test::writeAll(file, std::vector<uint8_t>(text.begin(), text.end()));
         },
         false},
    };
}

// Every page of the file, or nothing with `error` set.
bool readAll(const std::string& file, std::vector<Page>& pages, std::string& error) {
    pages.clear();
    error.clear();
    auto source = PageSource::open(file, error);
    if (!source) return false;
    Page page;
    while (source->next(page, error)) pages.push_back(page);
    return error.empty();
}

bool samePages(const std::vector<Page>& a, const std::vector<Page>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].width != b[i].width || a[i].height != b[i].height ||
            a[i].bitsPerPixel != b[i].bitsPerPixel || a[i].pixels != b[i].pixels)
            return false;
    return true;
}

int libtiffMessages = 0;
void countMessage(const char*, const char*, va_list) {
    ++libtiffMessages;
}

// Whether libtiff, reading every directory and every strip or tile of the file, reports anything.
bool libtiffComplains(const std::string& file) {
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(countMessage);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(countMessage);
    libtiffMessages = 0;
    if (TIFF* tif = TIFFOpen(file.c_str(), "r")) {
        do {
            const bool tiled = TIFFIsTiled(tif);
            const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
            std::vector<uint8_t> buffer(std::size_t(std::max<tmsize_t>(size, 1)));
            const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            for (uint32_t i = 0; i < n; ++i)
                if ((tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                           : TIFFReadEncodedStrip(tif, i, buffer.data(), size)) < 0)
                    ++libtiffMessages;
        } while (!TIFFLastDirectory(tif) && (TIFFReadDirectory(tif) || (++libtiffMessages, false)));
        TIFFClose(tif);
    } else {
        ++libtiffMessages;
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return libtiffMessages > 0;
}

TEST(DamagedFiles, EveryCutAndFlipIsRefusedOrReadAsTheSeed) {
    ny::test::TempDir dir;
    for (const Seed& seed : seeds()) {
        SCOPED_TRACE(seed.name);
        const std::string original = dir.path(seed.name).string(), damaged = dir.path("damaged").string();
        seed.write(original);
        std::vector<Page> want, got;
        std::string error;
        ASSERT_TRUE(readAll(original, want, error)) << error;
        const std::string bytes = slurp(original);
        const bool tiff = std::filesystem::path(original).extension() == ".tif";

        std::vector<std::string> corpus;
        for (int k = 1; k < 16; ++k) corpus.push_back(bytes.substr(0, bytes.size() * k / 16));
        corpus.push_back(bytes.substr(0, bytes.size() - 1));
        const std::size_t cuts = corpus.size();
        if (seed.flips)
            for (std::size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 97) {
                std::string flipped = bytes;
                flipped[at] = char(flipped[at] ^ (1 << at % 8));
                corpus.push_back(flipped);
            }
        int refused = 0;
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            ny::test::writeAll(damaged, std::vector<uint8_t>(corpus[i].begin(), corpus[i].end()));
            const bool read = readAll(damaged, got, error);
            refused += !read;
            if (!read || samePages(got, want)) continue;
            // Read with other pages: only where nothing said it was damaged, or where what libtiff
            // said travels with the pages (a cut never qualifies: it loses what the file declares).
            bool told = false;
            for (const Page& page : got) told = told || !page.warnings.empty();
            EXPECT_TRUE(i >= cuts && tiff && (told || !libtiffComplains(damaged)))
                << (i < cuts ? "cut to " + std::to_string(corpus[i].size()) + " bytes"
                             : "bit flipped in byte " + std::to_string((i - cuts) * (1 + bytes.size() / 97)))
                << ": " << got.size() << " pages read, unlike the seed's " << want.size();
        }
        RecordProperty(std::string(seed.name) + " refused", refused);
    }
}

} // namespace
