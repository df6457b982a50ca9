// PNG pages written through libpng (decode/ reads them): 1-bit pages as 1-bit grey (PNG stores
// black as 0, so the bits are inverted), 8-bit pages grey, 24-bit ones RGB; the resolution travels
// in the pHYs chunk.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

#include "cli/page_files.h"
#include "decode/png_errors.h"

namespace nyvorn::cli {
namespace {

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
        decode::PngErrors errors;
        png_structp png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, decode::onPngError, decode::onPngWarning);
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

    bool close(std::string& error) override { return closePageFile(file_, path_, error); }

  private:
    std::FILE* file_;
    std::string path_;
    bool written_ = false;
};

} // namespace

std::unique_ptr<PageSink> createPngSink(const std::string& path, std::string& error) {
    std::FILE* file = createPageFile(path, error);
    return file ? std::make_unique<PngSink>(file, path) : nullptr;
}

} // namespace nyvorn::cli
