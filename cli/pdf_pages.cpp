// Pages written into one PDF file, one page each: 1-bit pages as CCITT group 4 images (encoded by
// libtiff's coder into memory, the same data a group 4 TIFF strip holds), grey and colour pages
// Flate-compressed. Each page is as large on paper as its pixels at its resolution (300 dpi for a
// page that gives none). The objects are streamed to the file as the pages come; the page tree,
// the catalogue and the cross-reference table follow at close.
#include <cstdio>
#include <cstring>
#include <string>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

#include "cli/page_files.h"
#include "decode/decoders.h"

namespace nyvorn::cli {
namespace {

bool deflate(const Page& page, std::vector<uint8_t>& out) {
    const int channels = page.bitsPerPixel == 24 ? 3 : 1;
    const std::size_t rowBytes = std::size_t(page.width) * channels;
    std::vector<uint8_t> raw(rowBytes * std::size_t(page.height));
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* row = page.row(y);
        uint8_t* to = raw.data() + rowBytes * std::size_t(y);
        if (channels == 3)
            for (int x = 0; x < page.width; ++x) // blue-green-red to red-green-blue
                to[3 * x] = row[3 * x + 2], to[3 * x + 1] = row[3 * x + 1], to[3 * x + 2] = row[3 * x];
        else
            std::memcpy(to, row, rowBytes);
    }
    uLongf size = compressBound(uLong(raw.size()));
    out.resize(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    out.resize(size);
    return true;
}

class PdfSink : public PageSink {
  public:
    PdfSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {
        offsets_.resize(3); // 1 the catalogue, 2 the page tree: written at close
        put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }
    ~PdfSink() override {
        if (file_) std::fclose(file_);
    }

    bool write(const Page& page, std::string& error) override {
        std::vector<uint8_t> data;
        const bool bilevel = page.bitsPerPixel == 1;
        if (!(bilevel ? group4Data(page, data) : deflate(page, data))) {
            error = bilevel ? decode::tiffFailure(path_, "the page could not be encoded")
                            : path_ + ": the page could not be encoded";
            return false;
        }
        return writeEncoded(page, data, error);
    }

    // `data`: the page's group 4 data (1-bit pages) or its Flate-compressed samples.
    bool writeEncoded(const Page& page, const std::vector<uint8_t>& data, std::string& error) override {
        const bool bilevel = page.bitsPerPixel == 1;
        const double xDpi = page.xDpi ? page.xDpi : 300, yDpi = page.yDpi ? page.yDpi : xDpi;
        const double w = page.width * 72.0 / xDpi, h = page.height * 72.0 / yDpi;
        char text[512];
        const int image = begin();
        if (bilevel)
            std::snprintf(
                text, sizeof text,
                "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d /Rows %d "
                ">> /Length %zu >>\nstream\n",
                page.width, page.height, page.width, page.height, data.size());
        else
            std::snprintf(text, sizeof text,
                          "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /%s "
                          "/BitsPerComponent 8 /Filter /FlateDecode /Length %zu >>\nstream\n",
                          page.width, page.height, page.bitsPerPixel == 24 ? "DeviceRGB" : "DeviceGray",
                          data.size());
        put(text);
        std::fwrite(data.data(), 1, data.size(), file_);
        written_ += long(data.size());
        put("\nendstream\nendobj\n");
        char content[160];
        const int contentLength =
            std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", w, h);
        const int contents = begin();
        std::snprintf(text, sizeof text, "<< /Length %d >>\nstream\n%s\nendstream\nendobj\n", contentLength,
                      content);
        put(text);
        pages_.push_back(begin());
        std::snprintf(
            text, sizeof text,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Resources << /XObject << /Im0 %d "
            "0 R >> >> /Contents %d 0 R >>\nendobj\n",
            w, h, image, contents);
        put(text);
        if (std::ferror(file_)) {
            error = path_ + ": the page could not be written";
            return false;
        }
        return true;
    }

    bool close(std::string& error) override {
        offsets_[2] = written_;
        std::string kids;
        for (int p : pages_) kids += std::to_string(p) + " 0 R ";
        put("2 0 obj\n<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages_.size()) +
            " >>\nendobj\n");
        offsets_[1] = written_;
        put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        const long xref = written_;
        put("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
        char entry[32];
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets_[i]);
            put(entry);
        }
        put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
        return closePageFile(file_, path_, error);
    }

  private:
    // Starts the next object; returns its number.
    int begin() {
        offsets_.push_back(written_);
        const int number = int(offsets_.size() - 1);
        put(std::to_string(number) + " 0 obj\n");
        return number;
    }
    void put(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), file_);
        written_ += long(s.size());
    }

    std::FILE* file_;
    std::string path_;
    std::vector<long> offsets_; // by object number; 0 unused
    std::vector<int> pages_;
    long written_ = 0;
};

} // namespace

std::unique_ptr<PageSink> createPdfSink(const std::string& path, std::string& error) {
    std::FILE* file = createPageFile(path, error);
    return file ? std::make_unique<PdfSink>(file, path) : nullptr;
}

} // namespace nyvorn::cli
