// Every input format and colour type the tool reads, in one table: each case writes one small
// picture in its format (through the format's own library, or byte by byte), reads it back through
// PageSource, and compares it with the same picture written as a reference BMP and read through the
// BMP module. Transparent pixels must come out composited over white; the format is found from the
// content, whatever the name says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <png.h>
#include <tiffio.h>

#include <jpeglib.h>

#include "cli/page_files.h"
#include "tests/support/files.h"

using namespace nyvorn::cli;

namespace {

constexpr int W = 37, H = 150; // odd sizes: padding at the ends of rows and tiles; three bands of 64 rows

// The logical picture: 8-bit red, green, blue and alpha per pixel.
struct Sample {
    enum Kind { Bilevel, Grey, Colour } kind;
    std::vector<uint8_t> rgba = std::vector<uint8_t>(4 * W * H);
    uint8_t* at(int x, int y) { return &rgba[4 * (y * W + x)]; }
    const uint8_t* at(int x, int y) const { return &rgba[4 * (y * W + x)]; }
};

const uint8_t alphas[4] = {255, 0, 128, 64};

Sample bilevel() {
    Sample s{Sample::Bilevel};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t v = (x * 7 + y * 3) % 5 < 2 ? 0 : 255;
            uint8_t* p = s.at(x, y);
            p[0] = p[1] = p[2] = v, p[3] = 255;
        }
    return s;
}

// `levels` grey levels, evenly spaced from black to white.
Sample grey(int levels, bool alpha = false) {
    Sample s{Sample::Grey};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = s.at(x, y);
            p[0] = p[1] = p[2] = uint8_t((x * 3 + y * 5 + y / 7) % levels * 255 / (levels - 1));
            p[3] = alpha ? alphas[(x + 2 * y + y / 5) % 4] : 255;
        }
    return s;
}

// Sixteen colours (so that palettes hold them), levels that are multiples of 17 (so that 16-bit
// samples scale back exactly).
const uint8_t* paletteColour(int i) {
    static uint8_t table[16][3];
    for (int k = 0; k < 16; ++k)
        table[k][0] = uint8_t(17 * k), table[k][1] = uint8_t(255 - 17 * k),
        table[k][2] = uint8_t(k * 5 % 16 * 17);
    return table[i];
}
// Not periodic over 64 rows, so that a band read in the wrong place shows.
int paletteIndex(int x, int y) {
    return (x * 3 + y * 5 + y / 7) % 16;
}

Sample colour(bool alpha = false) {
    Sample s{Sample::Colour};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = s.at(x, y);
            std::memcpy(p, paletteColour(paletteIndex(x, y)), 3);
            p[3] = alpha ? alphas[(x + 2 * y + y / 5) % 4] : 255;
        }
    return s;
}

uint8_t overWhite(unsigned v, unsigned a) {
    return uint8_t((v * a + 255 * (255 - a) + 127) / 255);
}

// The page the sample must read as: 1-bit (black is ink), 8-bit grey or 24-bit blue-green-red.
Page expected(const Sample& s, uint32_t dpi) {
    Page page;
    page.allocate(W, H, s.kind == Sample::Bilevel ? 1 : s.kind == Sample::Grey ? 8 : 24);
    page.xDpi = page.yDpi = dpi;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = s.at(x, y);
            uint8_t* row = page.row(y);
            if (s.kind == Sample::Bilevel) {
                if (p[0] < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (s.kind == Sample::Grey) {
                row[x] = overWhite(p[0], p[3]);
            } else {
                for (int c = 0; c < 3; ++c) row[3 * x + c] = overWhite(p[2 - c], p[3]);
            }
        }
    return page;
}

// ---- writers ----

struct PngForm {
    int type, depth;
    bool interlaced = false;
    bool trns = false; // grey: black is transparent; palette: each entry's alpha
};

void writePng(const std::string& path, const Sample& s, const PngForm& f) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, W, H, f.depth, f.type, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER); // 300 dpi
    png_color palette[16];
    png_byte paletteAlpha[16];
    // Two-entry palettes: entry 1 for the sample's dark pixels, entry 0 for the others.
    static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    const uint8_t* pair[2] = {s.kind == Sample::Bilevel ? white : paletteColour(15),
                              s.kind == Sample::Bilevel ? black : paletteColour(0)};
    if (f.type == PNG_COLOR_TYPE_PALETTE) {
        const int entries = f.depth == 1 ? 2 : 16;
        for (int i = 0; i < entries; ++i) {
            const uint8_t* c = f.depth == 1 ? pair[i] : paletteColour(i);
            palette[i] = {c[0], c[1], c[2]};
            paletteAlpha[i] = alphas[i % 4];
        }
        png_set_PLTE(png, info, palette, entries);
        if (f.trns) png_set_tRNS(png, info, paletteAlpha, entries, nullptr);
    } else if (f.trns) {
        png_color_16 black{};
        png_set_tRNS(png, info, nullptr, 0, &black);
    }
    png_write_info(png, info);
    const int channels = f.type == PNG_COLOR_TYPE_GRAY         ? 1
                         : f.type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : f.type == PNG_COLOR_TYPE_RGB        ? 3
                         : f.type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                               : 1;
    std::vector<std::vector<uint8_t>> rows(H, std::vector<uint8_t>(std::size_t(W) * channels * 2 + 8));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = s.at(x, y);
            uint8_t* row = rows[y].data();
            if (f.type == PNG_COLOR_TYPE_PALETTE) {
                const int index = f.depth == 1 ? std::memcmp(p, pair[1], 3) == 0 : paletteIndex(x, y);
                row[x * f.depth / 8] |= uint8_t(index << (8 - f.depth - x * f.depth % 8));
                continue;
            }
            const uint8_t values[4] = {p[0], p[1], p[2], p[3]};
            const uint8_t* v = values;
            const uint8_t greyAlpha[2] = {p[0], p[3]};
            if (f.type == PNG_COLOR_TYPE_GRAY_ALPHA) v = greyAlpha;
            for (int c = 0; c < channels; ++c) {
                if (f.depth < 8) {
                    const int level = v[c] * ((1 << f.depth) - 1) / 255;
                    row[x * f.depth / 8] |= uint8_t(level << (8 - f.depth - x * f.depth % 8));
                } else if (f.depth == 8) {
                    row[x * channels + c] = v[c];
                } else {
                    row[2 * (x * channels + c)] = row[2 * (x * channels + c) + 1] = v[c]; // v * 257
                }
            }
        }
    std::vector<png_bytep> pointers(H);
    for (int y = 0; y < H; ++y) pointers[y] = rows[y].data();
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

struct TiffForm {
    uint16_t photometric, bits, samples, compression;
    bool tiled = false;
    uint16_t extra = 0;    // EXTRASAMPLE_UNASSALPHA for an alpha sample
    bool separate = false; // one plane per sample
};

void writeTiff(const std::string& path, const Sample& s, const TiffForm& f) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(W));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(H));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    if (f.extra) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &f.extra);
    if (f.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
    uint16_t map[3][256] = {};
    if (f.photometric == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) map[c][i] = uint16_t(paletteColour(i)[c] * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    }
    // The stored value of sample c of pixel (x, y).
    auto value = [&](int x, int y, int c) -> unsigned {
        const uint8_t* p = s.at(x, y);
        if (f.photometric == PHOTOMETRIC_PALETTE) return unsigned(paletteIndex(x, y));
        const bool greyish =
            f.photometric == PHOTOMETRIC_MINISBLACK || f.photometric == PHOTOMETRIC_MINISWHITE;
        unsigned v = greyish ? (c == 0 ? p[0] : p[3]) : p[c];
        if (f.photometric == PHOTOMETRIC_MINISWHITE && c == 0) v = 255 - v;
        if (f.bits == 1) return v >= 128;
        if (f.bits == 4) return v / 17;
        return f.bits == 16 ? v * 257 : v;
    };
    const int planes = f.separate ? f.samples : 1, perPixel = f.separate ? 1 : f.samples;
    auto pack = [&](uint8_t* out, int x0, int y, int n, int plane) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < perPixel; ++k) {
                const int c = f.separate ? plane : k;
                const unsigned v = x0 + i < W ? value(x0 + i, y, c) : 0;
                const int at = i * perPixel + k;
                if (f.bits == 1)
                    out[at / 8] |= uint8_t(v << (7 - at % 8));
                else if (f.bits == 4)
                    out[at / 2] |= uint8_t(v << (4 - 4 * (at % 2)));
                else if (f.bits == 8)
                    out[at] = uint8_t(v);
                else
                    std::memcpy(out + 2 * at, &v,
                                2); // native order, as libtiff takes it (little-endian here)
            }
    };
    if (f.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<uint8_t> tile(std::size_t(TIFFTileSize(tif)));
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < H; ty += 16)
                for (int tx = 0; tx < W; tx += 16) {
                    std::fill(tile.begin(), tile.end(), 0);
                    const std::size_t rowBytes = tile.size() / 16;
                    for (int r = 0; r < 16 && ty + r < H; ++r)
                        pack(tile.data() + r * rowBytes, tx, ty + r, 16, plane);
                    TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.compression == COMPRESSION_JPEG ? 16u : 5u);
        std::vector<uint8_t> line(std::size_t(TIFFScanlineSize(tif)));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < H; ++y) {
                std::fill(line.begin(), line.end(), 0);
                pack(line.data(), 0, y, W, plane);
                TIFFWriteScanline(tif, line.data(), uint32_t(y), uint16_t(plane));
            }
    }
    TIFFClose(tif);
}

struct JpegForm {
    bool progressive = false, arithmetic = false;
};

void writeJpeg(const std::string& path, const Sample& s, const JpegForm& f = {}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = W, info.image_height = H;
    const bool isGrey = s.kind == Sample::Grey;
    info.input_components = isGrey ? 1 : 3;
    info.in_color_space = isGrey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.density_unit = 1, info.X_density = info.Y_density = 300;
    if (!isGrey) // no chroma subsampling: sharp colour edges stay close
        for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (f.progressive) jpeg_simple_progression(&info);
    info.arith_code = f.arithmetic;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(std::size_t(W) * 3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            if (isGrey)
                row[x] = s.at(x, y)[0];
            else
                std::memcpy(&row[3 * x], s.at(x, y), 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// 32-bit BMP with an alpha mask, byte by byte: a V4 (108-byte) or V5 (124-byte) header, BI_BITFIELDS
// with the red, green, blue and alpha masks in its mask fields, rows bottom-up. `clearAlpha` writes
// every alpha bit clear, as writers that declare the mask and leave it unused do.
struct BmpAlphaForm {
    uint32_t headerSize;
    uint32_t masks[4]; // red, green, blue, alpha
    bool clearAlpha = false;
};

void writeBmpAlpha(const std::string& path, const Sample& s, const BmpAlphaForm& f) {
    std::vector<uint8_t> bytes;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> 8 * i));
    };
    const uint32_t offBits = 14 + f.headerSize, imageBytes = 4u * W * H;
    le('B' | 'M' << 8, 2), le(offBits + imageBytes, 4), le(0, 4), le(offBits, 4);
    le(f.headerSize, 4), le(W, 4), le(H, 4), le(1, 2), le(32, 2), le(3 /* BI_BITFIELDS */, 4);
    le(imageBytes, 4), le(11811, 4), le(11811, 4), le(0, 4), le(0, 4); // 300 dpi
    for (uint32_t m : f.masks) le(m, 4);
    bytes.resize(offBits, 0); // colour space and the rest of the header
    auto place = [](uint8_t v, uint32_t mask) {
        int shift = 0;
        while (!(mask >> shift & 1)) ++shift;
        return uint32_t(v) << shift;
    };
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = s.at(x, y);
            le(place(p[0], f.masks[0]) | place(p[1], f.masks[1]) | place(p[2], f.masks[2]) |
                   (f.clearAlpha ? 0 : place(p[3], f.masks[3])),
               4);
        }
    ny::test::writeAll(path, bytes);
}

// P1 to P6; maxval 65535 for two-byte samples.
void writePnm(const std::string& path, const Sample& s, int kind, int maxval = 255) {
    std::string text =
        "P" + std::to_string(kind) + "\n# a comment\n" + std::to_string(W) + " " + std::to_string(H) + "\n";
    if (kind != 1 && kind != 4) text += std::to_string(maxval) + "\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    const int samples = kind == 3 || kind == 6 ? 3 : 1;
    for (int y = 0; y < H; ++y) {
        uint8_t bits = 0;
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = s.at(x, y);
            if (kind == 1 || kind == 4) {
                const int black = p[0] < 128;
                if (kind == 1) {
                    bytes.push_back(uint8_t('0' + black)); // plain PBM digits may touch
                    if (x == W - 1) bytes.push_back('\n');
                } else {
                    bits |= uint8_t(black << (7 - x % 8));
                    if (x % 8 == 7 || x == W - 1) bytes.push_back(bits), bits = 0;
                }
                continue;
            }
            for (int c = 0; c < samples; ++c) {
                const unsigned v = p[c] * maxval / 255;
                if (kind <= 3) {
                    const std::string n = std::to_string(v) + (c == samples - 1 && x == W - 1 ? "\n" : " ");
                    bytes.insert(bytes.end(), n.begin(), n.end());
                } else if (maxval > 255) {
                    bytes.push_back(uint8_t(v >> 8)), bytes.push_back(uint8_t(v));
                } else {
                    bytes.push_back(uint8_t(v));
                }
            }
        }
    }
    ny::test::writeAll(path, bytes);
}

// ---- the table ----

struct Case {
    const char* name;
    Sample sample;
    std::function<void(const std::string&, const Sample&)> write;
    uint32_t dpi = 300; // what the format carries
    int tolerance = 0;  // lossy formats: the largest difference of a level
};

std::vector<Case> cases() {
    using S = Sample;
    auto png = [](PngForm f) { return [f](const std::string& p, const S& s) { writePng(p, s, f); }; };
    auto tiff = [](TiffForm f) { return [f](const std::string& p, const S& s) { writeTiff(p, s, f); }; };
    auto bmp = [](BmpAlphaForm f) {
        return [f](const std::string& p, const S& s) { writeBmpAlpha(p, s, f); };
    };
    auto jpeg = [](JpegForm f) { return [f](const std::string& p, const S& s) { writeJpeg(p, s, f); }; };
    auto pnm = [](int kind, int maxval = 255) {
        return [=](const std::string& p, const S& s) { writePnm(p, s, kind, maxval); };
    };
    Sample blackTransparent = grey(16);
    for (int i = 0; i < W * H; ++i)
        if (blackTransparent.rgba[4 * i] == 0) blackTransparent.rgba[4 * i + 3] = 0;
    Sample paletteAlpha = colour();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) paletteAlpha.at(x, y)[3] = alphas[paletteIndex(x, y) % 4];
    Sample twoColours = bilevel(); // palette entries 0 (white-ish) and 15 of the colour table
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = twoColours.at(x, y);
            std::memcpy(p, paletteColour(p[0] < 128 ? 0 : 15), 3);
        }
    twoColours.kind = S::Colour;
    const uint16_t U = EXTRASAMPLE_UNASSALPHA;
    return {
        {"png grey 1", bilevel(), png({PNG_COLOR_TYPE_GRAY, 1})},
        {"png grey 1 interlaced", bilevel(), png({PNG_COLOR_TYPE_GRAY, 1, true})},
        {"png grey 2", grey(4), png({PNG_COLOR_TYPE_GRAY, 2})},
        {"png grey 4", grey(16), png({PNG_COLOR_TYPE_GRAY, 4})},
        {"png grey 8", grey(16), png({PNG_COLOR_TYPE_GRAY, 8})},
        {"png grey 16", grey(16), png({PNG_COLOR_TYPE_GRAY, 16})},
        {"png grey 8 interlaced", grey(16), png({PNG_COLOR_TYPE_GRAY, 8, true})},
        {"png grey 8 tRNS", blackTransparent, png({PNG_COLOR_TYPE_GRAY, 8, false, true})},
        {"png grey+alpha 8", grey(16, true), png({PNG_COLOR_TYPE_GRAY_ALPHA, 8})},
        {"png grey+alpha 16", grey(16, true), png({PNG_COLOR_TYPE_GRAY_ALPHA, 16})},
        {"png palette 1 black/white", bilevel(), png({PNG_COLOR_TYPE_PALETTE, 1})},
        {"png palette 1 two colours", twoColours, png({PNG_COLOR_TYPE_PALETTE, 1})},
        {"png palette 4", colour(), png({PNG_COLOR_TYPE_PALETTE, 4})},
        {"png palette 8", colour(), png({PNG_COLOR_TYPE_PALETTE, 8})},
        {"png palette 8 tRNS", paletteAlpha, png({PNG_COLOR_TYPE_PALETTE, 8, false, true})},
        {"png rgb 8", colour(), png({PNG_COLOR_TYPE_RGB, 8})},
        {"png rgb 16", colour(), png({PNG_COLOR_TYPE_RGB, 16})},
        {"png rgba 8", colour(true), png({PNG_COLOR_TYPE_RGB_ALPHA, 8})},
        {"png rgba 16", colour(true), png({PNG_COLOR_TYPE_RGB_ALPHA, 16})},
        {"png rgba 8 interlaced", colour(true), png({PNG_COLOR_TYPE_RGB_ALPHA, 8, true})},
        {"tiff 1 min-is-white g4", bilevel(), tiff({PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4})},
        {"tiff 1 min-is-black none", bilevel(), tiff({PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_NONE})},
        {"tiff 1 tiled packbits", bilevel(),
         tiff({PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS, true})},
        {"tiff 1 tiled g4", bilevel(), tiff({PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, true})},
        {"tiff grey 8 lzw", grey(16), tiff({PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW})},
        {"tiff grey 8 min-is-white", grey(16), tiff({PHOTOMETRIC_MINISWHITE, 8, 1, COMPRESSION_NONE})},
        {"tiff grey 8 tiled deflate", grey(16),
         tiff({PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, true})},
        {"tiff grey 16", grey(16), tiff({PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE})},
        {"tiff grey 16 tiled", grey(16), tiff({PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_LZW, true})},
        {"tiff grey 4", grey(16), tiff({PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_NONE})},
        {"tiff grey+alpha 8", grey(16, true),
         tiff({PHOTOMETRIC_MINISBLACK, 8, 2, COMPRESSION_NONE, false, U})},
        {"tiff palette 8", colour(), tiff({PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_LZW})},
        {"tiff rgb 8", colour(), tiff({PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW})},
        {"tiff rgb 8 tiled", colour(), tiff({PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, true})},
        {"tiff rgb 8 planes", colour(), tiff({PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, false, 0, true})},
        {"tiff rgb 16", colour(), tiff({PHOTOMETRIC_RGB, 16, 3, COMPRESSION_NONE})},
        {"tiff rgba 8", colour(true), tiff({PHOTOMETRIC_RGB, 8, 4, COMPRESSION_LZW, false, U})},
        {"tiff rgba 8 tiled", colour(true), tiff({PHOTOMETRIC_RGB, 8, 4, COMPRESSION_NONE, true, U})},
        {"tiff rgb jpeg", colour(), tiff({PHOTOMETRIC_RGB, 8, 3, COMPRESSION_JPEG}), 300, 40},
        {"jpeg grey", grey(16), jpeg({}), 300, 24},
        {"jpeg colour", colour(), jpeg({}), 300, 40},
        {"jpeg grey progressive", grey(16), jpeg({true}), 300, 24},
        {"jpeg colour progressive", colour(), jpeg({true}), 300, 40},
        {"jpeg colour arithmetic", colour(), jpeg({false, true}), 300, 40},
        {"jpeg colour progressive arithmetic", colour(), jpeg({true, true}), 300, 40},
        {"bmp 32 v5 alpha", colour(true), bmp({124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}})},
        {"bmp 32 v4 alpha in the low byte", colour(true), bmp({108, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}})},
        {"bmp 32 v5 alpha mask unused", colour(), bmp({124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true})},
        {"pnm P1", bilevel(), pnm(1), 0},
        {"pnm P4", bilevel(), pnm(4), 0},
        {"pnm P2", grey(16), pnm(2), 0},
        {"pnm P5", grey(16), pnm(5), 0},
        {"pnm P5 16-bit", grey(16), pnm(5, 65535), 0},
        {"pnm P3", colour(), pnm(3), 0},
        {"pnm P6", colour(), pnm(6), 0},
    };
}

Page readOnePage(const std::string& path) {
    std::string error;
    auto source = PageSource::open(path, error);
    EXPECT_TRUE(source) << error;
    Page page;
    if (source) {
        EXPECT_TRUE(source->next(page, error)) << error;
    }
    return page;
}

// Every case is named ".img": the content alone says the format.
TEST(InputFormats, EveryFormatReadsAsItsReferenceBmp) {
    ny::test::TempDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path("picture.img").string(),
                          reference = dir.path("reference.bmp").string();
        c.write(file, c.sample);
        {
            std::string error;
            auto sink = PageSink::create(reference, FileFormat::Bmp, error);
            ASSERT_TRUE(sink && sink->write(expected(c.sample, c.dpi), error) && sink->close(error)) << error;
        }
        const Page want = readOnePage(reference), got = readOnePage(file);
        ASSERT_EQ(got.width, W);
        ASSERT_EQ(got.height, H);
        ASSERT_EQ(got.bitsPerPixel, want.bitsPerPixel);
        EXPECT_EQ(got.xDpi, c.dpi);
        EXPECT_EQ(got.yDpi, c.dpi);
        const int used = (W * want.bitsPerPixel + 7) / 8;
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int i = 0; i < used; ++i) worst = std::max(worst, std::abs(got.row(y)[i] - want.row(y)[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

// Tiny files whose headers declare huge pictures (tests/cli/hostile/): each decoder refuses them
// from the header, with a message that names the limit, before it takes memory for pixels (the
// old readers took gigabytes and seconds for some of them); and pictures under the limit whose
// file holds far too little data for them.
TEST(InputFormats, HostileSizesAreRefusedFromTheHeader) {
    const std::string dir = NYVORN_SOURCE_DIR "/tests/cli/hostile/";
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"huge.png", "200000 x 200000 pixels, more than the limit"},
        {"huge.tif", "200000 x 200000 pixels, more than the limit"},
        {"huge.jpg", "65000 x 65000 pixels, more than the limit"},
        {"huge.bmp", "200000 x 200000 pixels, more than the limit"},
        {"huge.pgm", "100000 x 100000 pixels, more than the limit"},
        // Under the limit, but with far less data than the pixels need.
        {"short.pgm", "ends before the 20000 x 20000 pixels"},
        {"lying.png", "12 bytes of image data; the pixels it declares need 387617 at the least"},
        {"lying.tif", "its image data lies past the end of the file"},
        {"lying.jpg", "35 bytes of image data; the pixels it declares need 1562500 at the least"},
        // Under the limit, but with memory beyond the page taken by libtiff's buffers (the old
        // reader took a gigabyte and two seconds for each): a 64 x 64 page in one tile of 32768 x
        // 32768 pixels, and a JPEG-compressed page of 20000 x 20000 pixels in 300 bytes.
        {"huge-tile.tif", "its tiles of 32768 x 32768 pixels are larger than the page"},
        {"lying-jpeg.tif", "300 bytes of image data; the pixels it declares need 1171875 at the least"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        auto source = PageSource::open(dir + c.file, error);
        Page page;
        if (source) {
            EXPECT_FALSE(source->next(page, error));
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(page.pixels.empty());
        EXPECT_LT(ms, 200); // milliseconds, even under the sanitizers; the old readers took seconds
    }
}

// JPEG files damaged the ways downloads and repairs leave them, for each kind of coding: cut short
// (the data end without an end marker), cut before the last scan of a progressive file with an end
// marker put back, and a frame header that declares a hundred times the rows and columns its
// Huffman-coded data hold (arithmetic-coded data have no least size to check). Each is refused:
// none gives a page with made-up rows.
TEST(InputFormats, DamagedJpegFilesAreRefused) {
    ny::test::TempDir dir;
    const std::string good = dir.path("good.jpg").string(), bad = dir.path("bad.jpg").string();
    const struct {
        const char* name;
        JpegForm form;
    } forms[] = {{"baseline", {}},
                 {"progressive", {true}},
                 {"arithmetic", {false, true}},
                 {"progressive arithmetic", {true, true}}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        writeJpeg(good, colour(), f.form);
        const std::vector<uint8_t> bytes = ny::test::readAll(good);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
        damaged.push_back({"cut at half", {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)}});
        if (f.form.progressive) {
            std::size_t lastScan = 0; // the last start-of-scan marker
            for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) lastScan = i;
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(lastScan));
            cut.push_back(0xFF), cut.push_back(0xD9);
            damaged.push_back({"last scan cut, end marker put back", cut});
        }
        if (!f.form.arithmetic) {
            std::vector<uint8_t> lying = bytes;
            for (std::size_t i = 0; i + 8 < lying.size(); ++i)
                if (lying[i] == 0xFF && (lying[i + 1] == 0xC0 || lying[i + 1] == 0xC2)) { // frame header
                    const unsigned rows = 100u * H, columns = 100u * W;
                    lying[i + 5] = uint8_t(rows >> 8), lying[i + 6] = uint8_t(rows);
                    lying[i + 7] = uint8_t(columns >> 8), lying[i + 8] = uint8_t(columns);
                    break;
                }
            damaged.push_back({"100 times the rows and columns", lying});
        }
        for (const auto& [what, file] : damaged) {
            SCOPED_TRACE(what);
            ny::test::writeAll(bad, file);
            const auto start = std::chrono::steady_clock::now();
            std::string error;
            auto source = PageSource::open(bad, error);
            ASSERT_TRUE(source) << error;
            Page page;
            EXPECT_FALSE(source->next(page, error));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(error.find("JPEG data ends") != std::string::npos ||
                        error.find("bytes of image data; the pixels it declares need") != std::string::npos)
                << error;
            EXPECT_LT(ms, 200); // the declared size is refused before the pixels are decoded
        }
    }
}

// --max-pixels lowers the limit: a picture of 5550 pixels passes at 5550 and is refused at 5549.
TEST(InputFormats, MaxPixelsIsTheLimit) {
    ny::test::TempDir dir;
    const std::string file = dir.path("grey.img").string();
    writePng(file, grey(16), {PNG_COLOR_TYPE_GRAY, 8});
    for (uint64_t limit : {5550u, 5549u}) {
        std::string error;
        auto source = PageSource::open(file, error, {limit, false});
        ASSERT_TRUE(source) << error;
        Page page;
        EXPECT_EQ(source->next(page, error), limit == 5550u) << error;
    }
}

} // namespace
