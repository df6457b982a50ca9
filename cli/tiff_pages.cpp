// TIFF pages through libtiff: 1-bit pages in either photometric interpretation (libtiff undoes a
// reversed FillOrder while it decodes), grey and RGB pages, anything else through libtiff's RGBA
// reader. 1-bit pages are written CCITT group 4, min-is-white, so a set bit stays ink.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>
#include <vector>

#include "cli/page_files.h"

namespace nyvorn::cli {
namespace {

thread_local std::string lastTiffError;

void tiffError(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastTiffError = text;
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(nullptr);
    });
}

std::string failure(const std::string& path, const char* what) {
    std::string text = path + ": " + what;
    if (!lastTiffError.empty()) text += " (" + lastTiffError + ")";
    lastTiffError.clear();
    return text;
}

uint32_t dotsPerInch(float value, uint16_t unit) {
    if (!(value > 0) || unit == RESUNIT_NONE) return 0;
    return uint32_t(std::lround(unit == RESUNIT_CENTIMETER ? value * 2.54 : value));
}

class TiffSource : public PageSource {
  public:
    TiffSource(TIFF* tif, std::string path) : tif_(tif), path_(std::move(path)) {}
    ~TiffSource() override { TIFFClose(tif_); }

    bool next(Page& page, std::string& error) override {
        if (!first_ && !TIFFReadDirectory(tif_)) return false;
        first_ = false;
        uint32_t width = 0, height = 0;
        uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
        uint16_t unit = RESUNIT_INCH;
        float xRes = 0, yRes = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yRes);
        if (width == 0 || height == 0 || width > 0x7FFF'FFFF / 32 || height > 0x7FFF'FFFF) {
            error = failure(path_, "the page has no usable size");
            return false;
        }
        const bool bilevel = bits == 1 && samples == 1 &&
                             (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
        const bool grey = bits == 8 && samples == 1 &&
                          (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
        const bool rgb =
            bits == 8 && samples == 3 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG;
        const bool ok = (bilevel || grey || rgb) && !TIFFIsTiled(tif_)
                            ? readScanlines(page, width, height, bilevel, grey, photometric)
                            : readRgba(page, width, height);
        if (!ok) {
            error = failure(path_, "the page could not be decoded");
            return false;
        }
        page.xDpi = dotsPerInch(xRes, unit);
        page.yDpi = dotsPerInch(yRes > 0 ? yRes : xRes, unit);
        return true;
    }

  private:
    bool readScanlines(Page& page, uint32_t width, uint32_t height, bool bilevel, bool grey,
                       uint16_t photometric) {
        page.allocate(int(width), int(height), bilevel ? 1 : grey ? 8 : 24);
        std::vector<uint8_t> line(std::size_t(TIFFScanlineSize(tif_)));
        const std::size_t used = bilevel ? (width + 7) / 8 : grey ? width : 3 * std::size_t(width);
        if (line.size() < used) return false;
        // A min-is-black bilevel page and a min-is-white grey page are stored the other way round.
        const bool invert =
            bilevel ? photometric == PHOTOMETRIC_MINISBLACK : photometric == PHOTOMETRIC_MINISWHITE;
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif_, line.data(), y, 0) < 0) return false;
            uint8_t* row = page.row(int(y));
            if (grey || bilevel) {
                for (std::size_t i = 0; i < used; ++i) row[i] = invert ? uint8_t(~line[i]) : line[i];
                if (bilevel && width % 8) row[used - 1] &= uint8_t(0xFF00 >> (width % 8));
            } else {
                for (uint32_t x = 0; x < width; ++x)
                    row[3 * x] = line[3 * x + 2], row[3 * x + 1] = line[3 * x + 1],
                            row[3 * x + 2] = line[3 * x];
            }
        }
        return true;
    }

    bool readRgba(Page& page, uint32_t width, uint32_t height) {
        std::vector<uint32_t> rgba(std::size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(tif_, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0))
            return false;
        page.allocate(int(width), int(height), 24);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = page.row(int(y));
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = rgba[std::size_t(y) * width + x];
                row[3 * x] = uint8_t(TIFFGetB(p)), row[3 * x + 1] = uint8_t(TIFFGetG(p)),
                        row[3 * x + 2] = uint8_t(TIFFGetR(p));
            }
        }
        return true;
    }

    TIFF* tif_;
    std::string path_;
    bool first_ = true;
};

class TiffSink : public PageSink {
  public:
    TiffSink(TIFF* tif, std::string path, const SinkOptions& options)
        : tif_(tif), path_(std::move(path)), options_(options) {}
    ~TiffSink() override {
        if (tif_) TIFFClose(tif_);
    }

    bool write(const Page& page, std::string& error) override {
        const bool bilevel = page.bitsPerPixel == 1;
        TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
        TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
        TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
        TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, uint16_t(page.bitsPerPixel == 24 ? 3 : 1));
        TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC,
                     bilevel ? (options_.tiffMinIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE)
                     : page.bitsPerPixel == 8 ? PHOTOMETRIC_MINISBLACK
                                              : PHOTOMETRIC_RGB);
        TIFFSetField(tif_, TIFFTAG_COMPRESSION,
                     !bilevel                    ? COMPRESSION_LZW
                     : options_.tiffUncompressed ? COMPRESSION_NONE
                                                 : COMPRESSION_CCITTFAX4);
        TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP,
                     bilevel && !options_.tiffUncompressed ? uint32_t(page.height)
                                                           : TIFFDefaultStripSize(tif_, 0));
        if (page.xDpi) {
            TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tif_, TIFFTAG_XRESOLUTION, float(page.xDpi));
            TIFFSetField(tif_, TIFFTAG_YRESOLUTION, float(page.yDpi ? page.yDpi : page.xDpi));
        }
        std::vector<uint8_t> line(std::size_t(page.stride));
        for (int y = 0; y < page.height; ++y) {
            const uint8_t* row = page.row(y);
            if (page.bitsPerPixel == 24) {
                for (int x = 0; x < page.width; ++x)
                    line[3 * x] = row[3 * x + 2], line[3 * x + 1] = row[3 * x + 1],
                             line[3 * x + 2] = row[3 * x];
            } else if (bilevel && options_.tiffMinIsBlack) {
                for (int i = 0; i < page.stride; ++i) line[i] = uint8_t(~row[i]); // ink becomes 0
            } else {
                std::copy(row, row + page.stride, line.begin());
            }
            if (TIFFWriteScanline(tif_, line.data(), uint32_t(y), 0) < 0) {
                error = failure(path_, "the page could not be written");
                return false;
            }
        }
        if (!TIFFWriteDirectory(tif_)) {
            error = failure(path_, "the page could not be written");
            return false;
        }
        return true;
    }

    bool close(std::string& error) override {
        // TIFFClose reports no failure of its own: the last directory was flushed by write().
        TIFFClose(tif_);
        tif_ = nullptr;
        return true;
    }

  private:
    TIFF* tif_;
    std::string path_;
    SinkOptions options_;
};

} // namespace

std::unique_ptr<PageSource> openTiffSource(const std::string& path, std::string& error) {
    installHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = failure(path, "not a readable TIFF file");
        return nullptr;
    }
    return std::make_unique<TiffSource>(tif, path);
}

int countTiffPages(const std::string& path) {
    installHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    const int pages = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return pages;
}

std::unique_ptr<PageSink> createTiffSink(const std::string& path, std::string& error,
                                         const SinkOptions& options) {
    installHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        error = failure(path, "the file could not be created");
        return nullptr;
    }
    return std::make_unique<TiffSink>(tif, path, options);
}

} // namespace nyvorn::cli
