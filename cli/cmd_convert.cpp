// nyvorn convert IN... OUT: a BMP file written again as an uncompressed one (header and all), or any
// page file written in the format OUT's extension names, at its own depth or made 1-bit with
// --binarize.
#include <cstdio>
#include <filesystem>

#include "cli/command.h"
#include "cli/page_command.h"
#include "cli/page_input.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

struct ConvertOptions {
    PageRunSettings run;
    InputSettings input;
    bool bilevel = false; // --binarize or --threshold given
    bool copyGroup4 = false;
};

// Header fields the BMP reader tolerates but that the file written from them must not carry, for
// other readers refuse it: a width of the wrong sign (the pixels are read left to right, as wide
// as the descriptor says), and a count of colours beyond the table the writer writes (the whole
// table for 1 to 8 bits, none above).
void mendHeader(const ImageDescriptor& image, NyBitmapInfoHeader& h) {
    h.biWidth = image.Width;
    const uint32_t table = h.biBitCount <= 8 ? 1u << h.biBitCount : 0;
    if (h.biClrUsed > table) h.biClrUsed = 0;
    if (h.biClrImportant > (h.biClrUsed ? h.biClrUsed : table)) h.biClrImportant = 0;
}

// A BMP file into a BMP file as the BMP module reads and writes it, header and all, under a
// temporary name renamed when whole.
int copyBmp(const ConvertOptions& o, const std::string& in, const std::string& out) {
    std::error_code ec;
    if (!o.run.batch.force && !o.run.dryRun && std::filesystem::exists(out, ec)) {
        std::fprintf(stderr, "nyvorn: convert: %s exists; add --force to replace it\n", out.c_str());
        return ExitFailed;
    }
    ImageDescriptor image;
    HeaderBuffer header;
    uint32_t status = readBmpFile(in, image, header);
    if (status != 0) {
        reportStatus(in, "Ny1bmp32", status);
        return ExitFailed;
    }
    // The header goes with the pixels, so the picture keeps its width and its orientation.
    std::string error;
    if (!o.run.dryRun && !makeOutputFolder(out, error)) {
        std::fprintf(stderr, "nyvorn: convert: %s\n", error.c_str());
        return ExitFailed;
    }
    mendHeader(image, header.Header);
    PendingFile pending(out);
    BmpWriteParams write;
    NyBmpWriteInit(&write, sizeof write);
    write.FileName = pending.path().c_str();
    write.Mode = NY_BMP_MODE_QUIET;
    status = o.run.dryRun ? 0 : NyBmpWriteDIB(&image, &write, &header);
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    if (status != 0) {
        reportStatus(out, "Ny1bmp32", status);
        return ExitFailed;
    }
    if (!o.run.dryRun && !pending.commit(error)) {
        std::fprintf(stderr, "nyvorn: convert: %s\n", error.c_str());
        return ExitFailed;
    }
    const NyBitmapInfoHeader& h = header.Header;
    const bool masks = h.biBitCount == 16 || h.biBitCount == 32;
    const long long rowsBytes = (long long)image.Height * image.BytesPerRow;
    const int tableBytes = h.biBitCount <= 8 ? 4 << h.biBitCount : masks ? 12 : 0;
    std::printf("%s: %d x %d pixels, %u bit%s per pixel, uncompressed%s, bottom row first, %lld bytes%s\n",
                out.c_str(), image.Width, image.Height, h.biBitCount, h.biBitCount == 1 ? "" : "s",
                masks ? " with colour masks" : "", 54 + tableBytes + rowsBytes,
                o.run.dryRun ? " (dry run: nothing written)" : "");
    return ExitOk;
}

bool convertPage(const ConvertOptions& o, Page& page, PageOutcome& outcome) {
    std::string how;
    if (o.bilevel) how = makeBilevel(page, o.input).text;
    char text[160];
    std::snprintf(text, sizeof text, "%d x %d pixels, %d bit%s per pixel", page.width, page.height,
                  page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s");
    outcome.text = text + (how.empty() ? "" : ", binarized " + how);
    std::snprintf(text, sizeof text, "\"width\":%d,\"height\":%d,\"bits_per_pixel\":%d", page.width,
                  page.height, page.bitsPerPixel);
    outcome.json = text;
    return true;
}

int runConvert(ConvertOptions& o) {
    const std::vector<std::string>& files = o.run.files;
    const std::string& out = files.back();
    const bool plainBmp = files.size() == 2 && !o.bilevel && !o.run.json && !o.run.recursive &&
                          decode::sniffFile(files[0]) == decode::Format::Bmp &&
                          formatOfPath(out) == FileFormat::Bmp && !isPagePattern(out) &&
                          !std::filesystem::is_directory(out);
    if (plainBmp) return copyBmp(o, files[0], out);
    o.run.reading = o.input.decoding();
    o.run.reading.greyIsEnough = o.bilevel;
    o.run.reading.keepGroup4 = o.copyGroup4 && !o.bilevel;
    return runPages("convert", o.run,
                    [&o](Page& page, const PageContext&, PageOutcome& outcome, std::string&) {
                        return convertPage(o, page, outcome);
                    });
}

const bool registered = registerCommand(
    "convert", "Write page files again: BMP as uncompressed BMP, any page file in another format",
    [](CLI::App& app) {
        app.footer("BMP to BMP: the picture keeps its width and its orientation: the file is read with its "
                   "header and written from it (NyBmpReadDIB, NyBmpWriteDIB). RLE-compressed pictures come "
                   "out uncompressed; 16- and 32-bit ones keep their colour masks. 2-bit pictures cannot be "
                   "written. Any other page file (TIFF, PNG, JPEG, PNM, or BMP to another format) is read as "
                   "every subcommand reads it and written at its depth (1, 8 or 24 bits), or 1-bit with "
                   "--binarize.");
        auto o = std::make_shared<ConvertOptions>();
        addPageRunOptions(app, o->run);
        addInputOptions(app, o->input);
        app.add_flag("--copy-group4", o->copyGroup4,
                     "1-bit TIFF pages stored as one strip of group 4 data (min-is-white, as the tool writes "
                     "them) go into group 4 TIFF and PDF outputs as they are, neither decoded nor checked: "
                     "a fast join of such files");
        app.parse_complete_callback(
            [&app, o] { o->bilevel = app.count("--binarize") || app.count("--threshold"); });
        return [o] { return runConvert(*o); };
    });

} // namespace
} // namespace nyvorn::cli
