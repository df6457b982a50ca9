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
    return std::nullopt;
}

bool isPageFileName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return formatOfPath(path) || ext == ".jpg" || ext == ".jpeg" || ext == ".pnm" || ext == ".pbm" ||
           ext == ".pgm" || ext == ".ppm";
}

const char* formatName(FileFormat format) {
    switch (format) {
    case FileFormat::Bmp:
        return "BMP";
    case FileFormat::Tiff:
        return "TIFF";
    default:
        return "PNG";
    }
}

std::unique_ptr<PageSource> PageSource::open(const std::string& path, std::string& error,
                                             const decode::DecodeOptions& options) {
    const decode::Format format = decode::sniffFile(path);
    if (format == decode::Format::Unknown) {
        std::error_code ec;
        error = path + (std::filesystem::is_regular_file(path, ec)
                            ? ": not a BMP, TIFF, PNG, JPEG or PNM file (by its content)"
                            : ": the file could not be opened");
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
    default:
        return createPngSink(path, error);
    }
}

} // namespace nyvorn::cli
