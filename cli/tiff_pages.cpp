// TIFF pages written through libtiff (decode/ reads them): 1-bit pages CCITT group 4, min-is-white,
// so a set bit stays ink; grey and colour pages LZW-compressed.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>
#include <vector>

#include "cli/page_files.h"
#include "decode/decoders.h"

namespace nyvorn::cli {
namespace {

class TiffSink : public PageSink {
  public:
    TiffSink(std::unique_ptr<decode::TiffMessages> messages, TIFF* tif, std::string path,
             const SinkOptions& options)
        : messages_(std::move(messages)), tif_(tif), path_(std::move(path)), options_(options) {}
    ~TiffSink() override {
        if (tif_) TIFFClose(tif_);
    }

    bool writeEncoded(const Page& page, const std::vector<uint8_t>& group4, std::string& error) override {
        if (!wantsGroup4(FileFormat::Tiff, options_, page)) return write(page, error);
        describe(page);
        // One strip, the whole page: the data as group4Data made it.
        if (TIFFWriteRawStrip(tif_, 0, const_cast<uint8_t*>(group4.data()), tmsize_t(group4.size())) < 0 ||
            !TIFFWriteDirectory(tif_)) {
            error = failure();
            return false;
        }
        return true;
    }

    bool write(const Page& page, std::string& error) override {
        const bool bilevel = page.bitsPerPixel == 1;
        describe(page);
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
                error = failure();
                return false;
            }
        }
        if (!TIFFWriteDirectory(tif_)) {
            error = failure();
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
    std::string failure() const { return path_ + ": " + messages_->failure("the page could not be written"); }

    // The page's directory fields: size, depth, polarity, compression, resolution.
    void describe(const Page& page) {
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
    }

    std::unique_ptr<decode::TiffMessages> messages_; // libtiff's handlers write here while tif_ is open
    TIFF* tif_;
    std::string path_;
    SinkOptions options_;
};

} // namespace

std::unique_ptr<PageSink> createTiffSink(const std::string& path, std::string& error,
                                         const SinkOptions& options) {
    auto messages = std::make_unique<decode::TiffMessages>();
    TIFF* tif = decode::openTiff(path, "w", *messages, 0);
    if (!tif) {
        error = path + ": " + messages->failure("the file could not be created");
        return nullptr;
    }
    return std::make_unique<TiffSink>(std::move(messages), tif, path, options);
}

} // namespace nyvorn::cli
