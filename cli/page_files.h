// Page files: BMP through the BMP module, TIFF and PNG through libtiff and libpng. A source reads
// a file's pages one at a time (a multi-page TIFF file page by page, so memory stays bounded); a
// sink writes them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/page.h"
#include "nyvorn/common.h"

namespace nyvorn::cli {

enum class FileFormat { Bmp, Tiff, Png };

// The format an extension names (.bmp .dib, .tif .tiff, .png), case-insensitively.
std::optional<FileFormat> formatOfPath(const std::string& path);
const char* formatName(FileFormat format);

class PageSource {
  public:
    virtual ~PageSource() = default;
    // The next page; false at the end of the file, or on failure with `error` set.
    virtual bool next(Page& page, std::string& error) = 0;

    static std::unique_ptr<PageSource> open(const std::string& path, std::string& error);
};

// How TIFF pages are written: 1-bit pages CCITT group 4 (or uncompressed) and min-is-white (or
// min-is-black, for readers that want it so); the pixels stay the same either way.
struct SinkOptions {
    bool tiffUncompressed = false;
    bool tiffMinIsBlack = false;
};

class PageSink {
  public:
    virtual ~PageSink() = default;
    virtual bool write(const Page& page, std::string& error) = 0;
    // Finishes the file; false when it could not be written whole.
    virtual bool close(std::string& error) = 0;

    static std::unique_ptr<PageSink> create(const std::string& path, FileFormat format, std::string& error,
                                            const SinkOptions& options = {});
};

// How many pages the file holds (the directories of a TIFF file, 1 for the other formats); 0 when
// it cannot be read.
int countPages(const std::string& path);

// A whole BMP file read through NyBmpReadDIB, without a report box: the descriptor owns a pixel
// block that the caller releases with NyBmpReadFreeMemory. Returns the module's status.
uint32_t readBmpFile(const std::string& path, ImageDescriptor& image, HeaderBuffer& header);

// The backends.
std::unique_ptr<PageSource> openBmpSource(const std::string& path, std::string& error);
std::unique_ptr<PageSource> openTiffSource(const std::string& path, std::string& error);
std::unique_ptr<PageSource> openPngSource(const std::string& path, std::string& error);
std::unique_ptr<PageSink> createBmpSink(const std::string& path, std::string& error);
std::unique_ptr<PageSink> createTiffSink(const std::string& path, std::string& error,
                                         const SinkOptions& options = {});
std::unique_ptr<PageSink> createPngSink(const std::string& path, std::string& error);
int countTiffPages(const std::string& path);

} // namespace nyvorn::cli
