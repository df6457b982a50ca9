// PNG pictures through libpng, every colour type and depth, interlaced or not. 1-bit grey pictures
// and 1-bit palette pictures of two grey entries stay 1-bit (a dark entry is ink); other grey
// pictures become 8-bit, everything else 24-bit; 16-bit samples are scaled to 8 bits; transparency
// (an alpha channel or a tRNS chunk) is composited over white. The resolution comes from pHYs.
//
// libpng goes on after some damage with a warning: a chunk whose check value is wrong is dropped,
// and image data that ends early leaves the rest of the rows empty. Such a picture fails: a damaged
// chunk may have held the transparency or the palette's meaning, and missing data is lost pixels.
// Other warnings (image data longer than the rows need, a known-odd colour profile) travel with
// the page. libpng's allocations are held to the same limit as the picture's (a text or profile
// chunk cannot take gigabytes).
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

#include "decode/alpha.h"
#include "decode/decoders.h"
#include "decode/picture.h"
#include "decode/png_errors.h"

namespace nyvorn::decode {
namespace {

// The bytes of all IDAT chunks of the file at `path`, walking the chunks' headers.
uint64_t imageDataBytes(const std::string& path) {
    std::string error;
    std::FILE* f = openRegularFile(path, error);
    if (!f) return 0;
    uint64_t total = 0;
    uint8_t head[8];
    if (std::fseek(f, 8, SEEK_SET) == 0)
        while (std::fread(head, 1, 8, f) == 8) {
            const uint32_t length =
                uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
            if (std::memcmp(head + 4, "IDAT", 4) == 0) total += length;
            if (std::memcmp(head + 4, "IEND", 4) == 0 || std::fseek(f, long(length) + 4, SEEK_CUR) != 0)
                break;
        }
    std::fclose(f);
    return total;
}

// Whether a warning means pixels that are not the file's: a chunk dropped for its check value, or
// image data that ended before the rows (libpng's "Not enough image data", "Truncated", "Damaged").
bool damaging(const std::string& warning, bool whileDecoding) {
    if (warning.find("CRC") != std::string::npos) return true;
    if (!whileDecoding) return false;
    for (const char* harmless : {"Too much image data", "Extra compressed data", "extra compressed data",
                                 "Interlace handling should be turned on"})
        if (warning.find(harmless) != std::string::npos) return false;
    return true;
}

unsigned luminance(const png_color& c) {
    return (306u * c.red + 601u * c.green + 117u * c.blue) >> 10;
}

class PngSource : public OnePictureFile {
  public:
    using OnePictureFile::OnePictureFile;

    bool next(Picture& picture, std::string& error) override {
        if (!firstCall()) return false;
        PngErrors errors;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        std::vector<png_bytep> rows;
        std::vector<uint8_t> buffer;
        std::string refusal;
        if (!info || setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            picture.pixels.clear();
            error = path_ + ": " +
                    (!refusal.empty() ? refusal
                                      : "not a readable PNG file" +
                                            (errors.message.empty() ? "" : " (" + errors.message + ")"));
            return false;
        }
        png_init_io(png, file_);
        // The size is checked below against our own limit, with our own message.
        png_set_user_limits(png, 0x7FFF'FFFF, 0x7FFF'FFFF);
        png_set_chunk_malloc_max(png, png_alloc_size_t(libraryAllocationLimit(options_)));
        png_read_info(png, info);
        const std::size_t infoWarnings = errors.warnings.size();
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        if (!sizeAllowed(width, height, options_, refusal)) png_error(png, "size");
        const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        // Deflate expands at most 1032 times: the image data must be able to hold every row.
        const uint64_t storedRowBytes = (uint64_t(width) * depth * png_get_channels(png, info) + 7) / 8;
        const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

        png_colorp palette = nullptr;
        int entries = 0;
        if (type == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &palette, &entries);
        const bool greyPalette = palette && [&] {
            for (int i = 0; i < entries; ++i)
                if (palette[i].red != palette[i].green || palette[i].green != palette[i].blue) return false;
            return true;
        }();

        enum { Bilevel, TwoEntries, Indices, Grey, Colour } kind;
        if (options_.keepPalette && palette) {
            if (depth < 8 && !(depth == 1 && entries <= 2)) png_set_packing(png); // a byte an index
            kind = Indices;
        } else if (type == PNG_COLOR_TYPE_GRAY && depth == 1 && !transparent) {
            png_set_invert_mono(png);
            kind = Bilevel;
        } else if (type == PNG_COLOR_TYPE_PALETTE && depth == 1 && !transparent && greyPalette) {
            kind = TwoEntries;
        } else {
            png_set_expand(png);
            png_set_scale_16(png);
            kind = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA ? Grey : Colour;
            if (kind == Colour) png_set_bgr(png);
        }
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const int channels = png_get_channels(png, info);
        const bool alpha = channels == 2 || channels == 4;
        const int bits =
            kind == Bilevel || kind == TwoEntries || (kind == Indices && depth == 1 && entries <= 2) ? 1
            : kind == Grey || kind == Indices                                                        ? 8
                                                                                                     : 24;
        if (!pictureFits(int(width), int(height), bits, options_, refusal)) png_error(png, "size");
        if (!dataSufficient(imageDataBytes(path_), (storedRowBytes + 1) * height, 1032, refusal))
            png_error(png, "data");
        picture.allocate(int(width), int(height), bits);
        if (kind == Indices) keepPalette(picture, png, info, palette, entries);

        rows.resize(height);
        if (!alpha) {
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.row(int(y));
            png_read_image(png, rows.data());
        } else {
            // Rows with alpha go through a buffer: one row, or the whole picture when interlaced.
            const std::size_t rowBytes = png_get_rowbytes(png, info);
            buffer.resize(rowBytes * (passes > 1 ? height : 1));
            if (passes > 1) {
                for (png_uint_32 y = 0; y < height; ++y) rows[y] = buffer.data() + rowBytes * y;
                png_read_image(png, rows.data());
            }
            for (png_uint_32 y = 0; y < height; ++y) {
                const uint8_t* in = passes > 1 ? rows[y] : buffer.data();
                if (passes == 1) png_read_row(png, buffer.data(), nullptr);
                uint8_t* out = picture.row(int(y));
                if (channels == 2) {
                    for (png_uint_32 x = 0; x < width; ++x) out[x] = overWhite(in[2 * x], in[2 * x + 1]);
                } else {
                    for (png_uint_32 x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c) out[3 * x + c] = overWhite(in[4 * x + c], in[4 * x + 3]);
                }
            }
        }
        if (kind == TwoEntries) mapEntries(picture, palette, entries);
        const std::size_t imageWarnings = errors.warnings.size();
        png_read_end(png, nullptr);
        for (std::size_t i = 0; i < errors.warnings.size(); ++i)
            if (damaging(errors.warnings[i], i >= infoWarnings && i < imageWarnings)) {
                refusal = "the file is damaged (" + errors.warnings[i] + ")";
                png_error(png, "damaged");
            }
        picture.warnings = errors.warnings;
        png_uint_32 xRes = 0, yRes = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
            picture.xDpi = uint32_t(std::lround(xRes * 0.0254));
            picture.yDpi = uint32_t(std::lround(yRes * 0.0254));
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

  private:
    // The palette's colours, each composited over white by its tRNS alpha.
    static void keepPalette(Picture& picture, png_structp png, png_infop info, png_colorp palette,
                            int entries) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        picture.palette.assign(std::size_t(entries), 0);
        for (int i = 0; i < entries; ++i) {
            const unsigned a = i < alphaCount ? alphas[i] : 255;
            picture.palette[std::size_t(i)] = uint32_t(overWhite(palette[i].red, a)) << 16 |
                                              uint32_t(overWhite(palette[i].green, a)) << 8 |
                                              overWhite(palette[i].blue, a);
        }
    }

    // Palette indices as read become ink bits: a set bit where the entry is dark.
    static void mapEntries(Picture& picture, png_colorp palette, int entries) {
        const bool ink0 = entries > 0 && luminance(palette[0]) < 128;
        const bool ink1 = entries > 1 && luminance(palette[1]) < 128;
        const int bytes = (picture.width + 7) / 8;
        const uint8_t last = picture.width % 8 ? uint8_t(0xFF00 >> (picture.width % 8)) : uint8_t{0xFF};
        for (int y = 0; y < picture.height; ++y) {
            uint8_t* row = picture.row(y);
            for (int i = 0; i < bytes; ++i) row[i] = uint8_t((ink1 ? row[i] : 0) | (ink0 ? ~row[i] : 0));
            row[bytes - 1] &= last;
        }
    }
};

} // namespace

std::unique_ptr<PictureSource> openPngFile(const std::string& path, const DecodeOptions& options,
                                           std::string& error) {
    return OnePictureFile::open<PngSource>(path, options, error);
}

} // namespace nyvorn::decode
