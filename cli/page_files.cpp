#include "cli/page_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace nyvorn::cli {
namespace {

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// A picture source from decode/ as a page source.
class DecodedSource : public PageSource {
  public:
    explicit DecodedSource(std::unique_ptr<decode::PictureSource> source) : source_(std::move(source)) {}
    bool next(Page& page, std::string& error) override { return source_->next(page, error); }

  private:
    std::unique_ptr<decode::PictureSource> source_;
};

} // namespace

std::optional<FileFormat> formatOfPath(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".bmp" || ext == ".dib") return FileFormat::Bmp;
    if (ext == ".tif" || ext == ".tiff") return FileFormat::Tiff;
    if (ext == ".png") return FileFormat::Png;
    if (ext == ".pdf") return FileFormat::Pdf;
    if (ext == ".txt") return FileFormat::Text;
    if (ext == ".hocr") return FileFormat::Hocr;
    return std::nullopt;
}

bool isPageFileName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    const auto format = formatOfPath(path);
    return (format && format != FileFormat::Pdf && format != FileFormat::Text &&
            format != FileFormat::Hocr) ||
           ext == ".jpg" || ext == ".jpeg" || ext == ".pnm" || ext == ".pbm" || ext == ".pgm" ||
           ext == ".ppm";
}

const char* formatName(FileFormat format) {
    switch (format) {
    case FileFormat::Bmp:
        return "BMP";
    case FileFormat::Tiff:
        return "TIFF";
    case FileFormat::Pdf:
        return "PDF";
    case FileFormat::Text:
        return "text";
    case FileFormat::Hocr:
        return "hOCR";
    default:
        return "PNG";
    }
}

bool holdsPages(FileFormat format) {
    return format == FileFormat::Tiff || format == FileFormat::Pdf || format == FileFormat::Text ||
           format == FileFormat::Hocr;
}

bool isPagePattern(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto at = name.find('%');
    if (at == std::string::npos) return false;
    std::size_t i = at + 1;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    return i < name.size() && name[i] == 'd' && name.find('%', i) == std::string::npos;
}

std::string patternName(const std::string& pattern, int number) {
    const std::size_t at = pattern.rfind('%');
    const std::size_t d = pattern.find('d', at);
    const int width = d > at + 1 ? std::stoi(pattern.substr(at + 1, d - at - 1)) : 0;
    std::string digits = std::to_string(number);
    if (int(digits.size()) < width) digits.insert(0, std::size_t(width) - digits.size(), '0');
    return pattern.substr(0, at) + digits + pattern.substr(d + 1);
}

std::unique_ptr<PageSource> PageSource::open(const std::string& path, std::string& error,
                                             const decode::DecodeOptions& options) {
    const decode::Format format = decode::sniffFile(path);
    if (format == decode::Format::Unknown) {
        std::error_code ec;
        const auto kind = std::filesystem::status(path, ec).type();
        error =
            path + (kind == std::filesystem::file_type::regular
                        ? ": not a BMP, TIFF, PNG, JPEG or PNM file (by its content)"
                    : kind == std::filesystem::file_type::not_found
                        ? ": the file could not be opened (no such file)"
                    : kind == std::filesystem::file_type::unknown || kind == std::filesystem::file_type::none
                        ? ": the file could not be opened"
                        : ": not a regular file (a FIFO, a device, a socket or a folder): not read");
        return nullptr;
    }
    if (format == decode::Format::Bmp) {
        if (!decode::bmpSizeAllowed(path, options, error)) return nullptr;
        return openBmpSource(path, error);
    }
    auto source = decode::openPictureFile(path, format, options, error);
    if (!source) return nullptr;
    return std::make_unique<DecodedSource>(std::move(source));
}

std::FILE* createPageFile(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) error = path + ": the file could not be created";
    return file;
}

bool closePageFile(std::FILE*& file, const std::string& path, std::string& error) {
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!ok || !closed) error = path + ": the file could not be written";
    return ok && closed;
}

int countPages(const std::string& path) {
    return decode::countPictures(path, decode::sniffFile(path));
}

std::unique_ptr<PageSink> PageSink::create(const std::string& path, FileFormat format, std::string& error,
                                           const SinkOptions& options) {
    switch (format) {
    case FileFormat::Bmp:
        return createBmpSink(path, error);
    case FileFormat::Tiff:
        return createTiffSink(path, error, options);
    case FileFormat::Pdf:
        return createPdfSink(path, error);
    case FileFormat::Text:
    case FileFormat::Hocr:
        error = path + ": text and hOCR files hold what nyvorn ocr read on the pages";
        return nullptr;
    default:
        return createPngSink(path, error);
    }
}

} // namespace nyvorn::cli
