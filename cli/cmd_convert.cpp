// nyvorn convert IN OUT: a BMP file written again as an uncompressed one (header and all), or any
// page file written in the format OUT's extension names, at its own depth or made 1-bit with
// --binarize.
#include <cstdio>

#include "cli/command.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

// Every page of `in` into `out`, through the tool's page reading.
int convertPages(const std::string& in, const std::string& out, const InputSettings& input, bool bilevel) {
    const auto format = formatOfPath(out);
    if (!format) {
        std::fprintf(stderr, "nyvorn: %s: not a .bmp, .tif or .png name\n", out.c_str());
        return ExitUsage;
    }
    std::string error;
    decode::DecodeOptions reading = input.decoding();
    reading.greyIsEnough = bilevel;
    auto source = PageSource::open(in, error, reading);
    const int pages = countPages(in);
    if (source && pages > 1 && *format != FileFormat::Tiff)
        error = in + " holds " + std::to_string(pages) + " pages and a " + formatName(*format) +
                " file holds one: write it as .tif";
    auto sink = error.empty() ? PageSink::create(out, *format, error) : nullptr;
    int written = 0;
    for (Page page; sink && source->next(page, error); ++written) {
        std::string how;
        if (bilevel) how = makeBilevel(page, input).text;
        if (!sink->write(page, error)) break;
        std::printf("%s page %d: %d x %d pixels, %d bit%s per pixel%s -> %s\n", in.c_str(), written + 1,
                    page.width, page.height, page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s",
                    how.empty() ? "" : (", binarized " + how).c_str(), out.c_str());
    }
    if (sink && error.empty()) sink->close(error);
    if (!error.empty() || written == 0) {
        std::fprintf(stderr, "nyvorn: %s\n", error.empty() ? (in + ": no page").c_str() : error.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

int runConvert(const std::string& in, const std::string& out, const InputSettings& input, bool bilevel) {
    if (bilevel || decode::sniffFile(in) != decode::Format::Bmp || formatOfPath(out) != FileFormat::Bmp)
        return convertPages(in, out, input, bilevel);
    ImageDescriptor image;
    HeaderBuffer header;
    uint32_t status = readBmpFile(in, image, header);
    if (status != 0) {
        reportStatus(in, "Ny1bmp32", status);
        return ExitFailed;
    }
    // The header goes with the pixels, so the picture keeps its width and its orientation.
    BmpWriteParams write;
    NyBmpWriteInit(&write, sizeof write);
    write.FileName = out.c_str();
    write.Mode = NY_BMP_MODE_QUIET;
    status = NyBmpWriteDIB(&image, &write, &header);
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    if (status != 0) {
        reportStatus(out, "Ny1bmp32", status);
        return ExitFailed;
    }
    const NyBitmapInfoHeader& h = header.Header;
    const bool masks = h.biBitCount == 16 || h.biBitCount == 32;
    const long long rowsBytes = (long long)image.Height * image.BytesPerRow;
    const int tableBytes = h.biBitCount <= 8 ? 4 << h.biBitCount : masks ? 12 : 0;
    std::printf("%s: %d x %d pixels, %u bit%s per pixel, uncompressed%s, bottom row first, %lld bytes\n",
                out.c_str(), image.Width, image.Height, h.biBitCount, h.biBitCount == 1 ? "" : "s",
                masks ? " with colour masks" : "", 54 + tableBytes + rowsBytes);
    return ExitOk;
}

const bool registered = registerCommand(
    "convert", "Write a page file again: BMP as uncompressed BMP, any page file in another format",
    [](CLI::App& app) {
        app.footer("BMP to BMP: the picture keeps its width and its orientation: the file is read with its "
                   "header and written from it (NyBmpReadDIB, NyBmpWriteDIB). RLE-compressed pictures come "
                   "out uncompressed; 16- and 32-bit ones keep their colour masks. 2-bit pictures cannot be "
                   "written. Any other page file (TIFF, PNG, JPEG, PNM, or BMP to another format) is read as "
                   "every subcommand reads it and written at its depth (1, 8 or 24 bits), or 1-bit with "
                   "--binarize.");
        auto in = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto input = std::make_shared<InputSettings>();
        auto bilevel = std::make_shared<bool>(false);
        app.add_option("in", *in, "Page file to read")->required()->check(CLI::ExistingFile);
        app.add_option("out", *out, "File to create, .bmp, .tif or .png (an existing one is replaced)")
            ->required();
        addInputOptions(app, *input);
        app.parse_complete_callback(
            [&app, bilevel] { *bilevel = app.count("--binarize") || app.count("--threshold"); });
        return [=] { return runConvert(*in, *out, *input, *bilevel); };
    });

} // namespace
} // namespace nyvorn::cli
