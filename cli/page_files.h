// Page files. Pages are read from BMP (through the BMP module), TIFF, PNG, JPEG and PNM files
// (through decode/), in the format the file's content shows, and written to BMP, TIFF and PNG files
// in the format the name's extension says. A source reads a file's pages one at a time (a
// multi-page TIFF file page by page, so memory stays bounded); a sink writes them.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/page.h"
#include "decode/picture.h"
#include "nyvorn/common.h"

namespace nyvorn::cli {

// Text and Hocr: what `nyvorn ocr` read on the pages, written by Tesseract's renderers.
enum class FileFormat { Bmp, Tiff, Png, Pdf, Text, Hocr };

// The format an extension names (.bmp .dib, .tif .tiff, .png, .pdf, .txt, .hocr),
// case-insensitively: what a page is written as.
std::optional<FileFormat> formatOfPath(const std::string& path);
// Whether a folder's file is taken for a page by its name: the written formats' extensions and
// .jpg .jpeg .pnm .pbm .pgm .ppm (the file's content then decides how it is read).
bool isPageFileName(const std::string& path);
const char* formatName(FileFormat format);
// Whether the format holds several pages (TIFF, PDF, text, hOCR).
bool holdsPages(FileFormat format);
// Whether `path` is a name pattern for one file per page: it holds one printf number (%d, %03d).
bool isPagePattern(const std::string& path);
// The pattern's name of page `number`.
std::string patternName(const std::string& pattern, int number);

class PageSource {
  public:
    virtual ~PageSource() = default;
    // The next page; false at the end of the file, or on failure with `error` set.
    virtual bool next(Page& page, std::string& error) = 0;

    // Refuses, with `error` set, a file whose format none of the decoders knows, and a page that
    // declares more pixels than options.maxPixels (here or in next(), before any pixel is read).
    static std::unique_ptr<PageSource> open(const std::string& path, std::string& error,
                                            const decode::DecodeOptions& options = {});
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
    // The same with the page's group 4 data made beforehand (group4Data), which sinks that store
    // it (TIFF, PDF) write as they are; the others write the page.
    virtual bool writeEncoded(const Page& page, const std::vector<uint8_t>& group4, std::string& error) {
        return write(page, error);
    }
    // Finishes the file; false when it could not be written whole.
    virtual bool close(std::string& error) = 0;

    static std::unique_ptr<PageSink> create(const std::string& path, FileFormat format, std::string& error,
                                            const SinkOptions& options = {});
};

// The CCITT group 4 data of a 1-bit page (a set bit black), as a group 4 TIFF strip holds it. Pages
// are independent, so several threads can make it at once before their pages are written in order.
bool group4Data(const Page& page, std::vector<uint8_t>& data);
// Whether a sink of `format` stores a page as group 4 data (a 1-bit page in a group 4, min-is-white
// TIFF file or in a PDF file).
bool wantsGroup4(FileFormat format, const SinkOptions& options, const Page& page);

// How many pages the file holds (the directories of a TIFF file, 1 for the other formats); 0 when
// it cannot be read or its format is unknown.
int countPages(const std::string& path);

// A whole BMP file read through NyBmpReadDIB, without a report box: the descriptor owns a pixel
// block that the caller releases with NyBmpReadFreeMemory. Returns the module's status.
uint32_t readBmpFile(const std::string& path, ImageDescriptor& image, HeaderBuffer& header);

// `path` opened for writing a page file; null with `error` set when it cannot be created.
std::FILE* createPageFile(const std::string& path, std::string& error);
// Flushes and closes `file` (made null); false with `error` set when any of it was not written (a
// full disk).
bool closePageFile(std::FILE*& file, const std::string& path, std::string& error);

// The backends.
std::unique_ptr<PageSource> openBmpSource(const std::string& path, std::string& error);
std::unique_ptr<PageSink> createBmpSink(const std::string& path, std::string& error);
std::unique_ptr<PageSink> createTiffSink(const std::string& path, std::string& error,
                                         const SinkOptions& options = {});
std::unique_ptr<PageSink> createPngSink(const std::string& path, std::string& error);
std::unique_ptr<PageSink> createPdfSink(const std::string& path, std::string& error);

} // namespace nyvorn::cli
