#include "cli/page_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace nyvorn::cli {

std::optional<FileFormat> formatOfPath(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".bmp" || ext == ".dib") return FileFormat::Bmp;
    if (ext == ".tif" || ext == ".tiff") return FileFormat::Tiff;
    if (ext == ".png") return FileFormat::Png;
    return std::nullopt;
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

std::unique_ptr<PageSource> PageSource::open(const std::string& path, std::string& error) {
    const auto format = formatOfPath(path);
    if (!format) {
        error = path + ": not a .bmp, .tif or .png file";
        return nullptr;
    }
    switch (*format) {
    case FileFormat::Bmp:
        return openBmpSource(path, error);
    case FileFormat::Tiff:
        return openTiffSource(path, error);
    default:
        return openPngSource(path, error);
    }
}

int countPages(const std::string& path) {
    const auto format = formatOfPath(path);
    if (!format) return 0;
    return *format == FileFormat::Tiff ? countTiffPages(path) : 1;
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
