// PNG pages through libpng: 1-bit grey pages stay 1-bit (PNG stores black as 0, so the bits are
// inverted on the way in and out), other grey pages become 8-bit, everything else 24-bit. The
// resolution travels in the pHYs chunk.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

#include "cli/page_files.h"

namespace nyvorn::cli {
namespace {

struct PngErrors {
    std::string message;
};

void onError(png_structp png, png_const_charp text) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->message = text;
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

class PngSource : public PageSource {
  public:
    PngSource(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~PngSource() override { std::fclose(file_); }

    bool next(Page& page, std::string& error) override {
        if (done_) return false;
        done_ = true;
        PngErrors errors;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        std::vector<png_bytep> rows;
        if (!info || setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            error = path_ + ": not a readable PNG file" +
                    (errors.message.empty() ? "" : " (" + errors.message + ")");
            return false;
        }
        png_init_io(png, file_);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        if (width == 0 || height == 0 || width > 0x7FFF'FFFF / 32 || height > 0x7FFF'FFFF)
            png_error(png, "bad size");
        int bits;
        if (type == PNG_COLOR_TYPE_GRAY && depth == 1 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_invert_mono(png);
            bits = 1;
        } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_expand_gray_1_2_4_to_8(png);
            png_set_strip_16(png);
            png_set_strip_alpha(png);
            bits = 8;
        } else {
            png_set_palette_to_rgb(png);
            png_set_strip_16(png);
            png_set_strip_alpha(png);
            png_set_bgr(png);
            bits = 24;
        }
        png_read_update_info(png, info);
        page.allocate(int(width), int(height), bits);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = page.row(int(y));
        png_read_image(png, rows.data());
        png_uint_32 xRes = 0, yRes = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
            page.xDpi = uint32_t(std::lround(xRes * 0.0254));
            page.yDpi = uint32_t(std::lround(yRes * 0.0254));
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

  private:
    std::FILE* file_;
    std::string path_;
    bool done_ = false;
};

class PngSink : public PageSink {
  public:
    PngSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~PngSink() override {
        if (file_) std::fclose(file_);
    }

    bool write(const Page& page, std::string& error) override {
        if (written_) {
            error = path_ + ": a PNG file holds one page";
            return false;
        }
        written_ = true;
        PngErrors errors;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        std::vector<png_bytep> rows(std::size_t(page.height));
        if (!info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            error = path_ + ": the page could not be written" +
                    (errors.message.empty() ? "" : " (" + errors.message + ")");
            return false;
        }
        png_init_io(png, file_);
        const int type = page.bitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
        png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height),
                     page.bitsPerPixel == 1 ? 1 : 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (page.xDpi)
            png_set_pHYs(png, info, png_uint_32(std::lround(page.xDpi / 0.0254)),
                         png_uint_32(std::lround((page.yDpi ? page.yDpi : page.xDpi) / 0.0254)),
                         PNG_RESOLUTION_METER);
        png_write_info(png, info);
        if (page.bitsPerPixel == 1) png_set_invert_mono(png);
        if (page.bitsPerPixel == 24) png_set_bgr(png);
        for (int y = 0; y < page.height; ++y) rows[std::size_t(y)] = const_cast<png_bytep>(page.row(y));
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return true;
    }

    bool close(std::string& error) override {
        const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok || !closed) error = path_ + ": the file could not be written";
        return ok && closed;
    }

  private:
    std::FILE* file_;
    std::string path_;
    bool written_ = false;
};

} // namespace

std::unique_ptr<PageSource> openPngSource(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": the file could not be opened";
        return nullptr;
    }
    return std::make_unique<PngSource>(file, path);
}

std::unique_ptr<PageSink> createPngSink(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": the file could not be created";
        return nullptr;
    }
    return std::make_unique<PngSink>(file, path);
}

} // namespace nyvorn::cli
