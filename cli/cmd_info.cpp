// nyvorn info FILE: what a page file holds: a BMP file as the BMP module reads it, header and
// colour table; any other format as the tool reads it (its format, size, depth and resolution).
#include <cstdio>

#include "cli/command.h"
#include "cli/page_files.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

int runOtherInfo(const std::string& file, decode::Format format, uint64_t maxPixels) {
    std::string error;
    auto source = PageSource::open(file, error, {maxPixels, false});
    Page page;
    int pages = 0;
    std::printf("%s\n  format       %s\n", file.c_str(), decode::formatName(format));
    for (; source && source->next(page, error); ++pages) {
        std::printf("  page %-7d %d x %d pixels, read as %d bit%s per pixel (%s)\n", pages + 1, page.width,
                    page.height, page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s",
                    page.bitsPerPixel == 1   ? "ink and paper"
                    : page.bitsPerPixel == 8 ? "grey levels"
                                             : "colour");
        if (page.xDpi)
            std::printf("  resolution   %u x %u dpi\n", page.xDpi, page.yDpi);
        else
            std::printf("  resolution   none given\n");
    }
    if (!error.empty()) {
        std::fprintf(stderr, "nyvorn: %s\n", error.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

int runInfo(const std::string& file, bool palette, uint64_t maxPixels) {
    const decode::Format format = decode::sniffFile(file);
    if (format != decode::Format::Bmp) return runOtherInfo(file, format, maxPixels);
    std::string error;
    if (!decode::bmpSizeAllowed(file, {maxPixels, false}, error)) {
        std::fprintf(stderr, "nyvorn: %s\n", error.c_str());
        return ExitFailed;
    }
    ImageDescriptor image;
    HeaderBuffer header;
    const uint32_t status = readBmpFile(file, image, header);
    if (status != 0) {
        reportStatus(file, "Ny1bmp32", status);
        return ExitFailed;
    }
    const NyBitmapInfoHeader& h = header.Header;
    std::printf("%s\n", file.c_str());
    std::printf("  image        %d x %d pixels, %u bit%s per pixel, %u plane%s\n", image.Width, image.Height,
                image.BitsPerPixel, image.BitsPerPixel == 1 ? "" : "s", image.Planes,
                image.Planes == 1 ? "" : "s");
    std::printf("  rows         %u, %d bytes each, %s in the file\n", image.Rows, image.BytesPerRow,
                h.biHeight < 0 ? "top row first" : "bottom row first");
    std::printf("  resolution   %u x %u dpi\n", image.XResolution, image.YResolution);
    if (image.BitsPerPixel == 1)
        std::printf("  polarity     %s\n",
                    image.PaperIsOne ? "set bits are paper (white)" : "set bits are ink");
    std::printf("  header       biSize %u, biWidth %d, biHeight %d, biPlanes %u, biBitCount %u,\n"
                "               biCompression %u, biSizeImage %u, biXPelsPerMeter %d, biYPelsPerMeter %d,\n"
                "               biClrUsed %u, biClrImportant %u\n",
                h.biSize, h.biWidth, h.biHeight, h.biPlanes, h.biBitCount, h.biCompression, h.biSizeImage,
                h.biXPelsPerMeter, h.biYPelsPerMeter, h.biClrUsed, h.biClrImportant);
    if (image.BitsPerPixel <= 8) {
        const int entries = 1 << image.BitsPerPixel;
        std::printf("  colour table %d entries\n", entries);
        for (int i = 0; palette && i < entries; ++i) {
            const NyRgbQuad& q = header.ColourTable[i];
            std::printf("    %3d  red %3u green %3u blue %3u\n", i, q.Red, q.Green, q.Blue);
        }
    } else if (image.BitsPerPixel == 16 || image.BitsPerPixel == 32) {
        const auto* masks = reinterpret_cast<const uint32_t*>(header.ColourTable);
        std::printf("  masks        red %08X green %08X blue %08X\n", masks[0], masks[1], masks[2]);
    }
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    return ExitOk;
}

const bool registered = registerCommand("info", "Show what a page file holds", [](CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto palette = std::make_shared<bool>(false);
    auto maxPixels = std::make_shared<uint64_t>(decode::DefaultMaxPixels);
    app.add_option("file", *file, "Page file to read (BMP: its header and colour table too)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_flag("--palette", *palette, "List every colour-table entry (BMP)");
    app.add_option("--max-pixels", *maxPixels, "Refuse pictures that declare more pixels than this")
        ->capture_default_str();
    return [=] { return runInfo(*file, *palette, *maxPixels); };
});

} // namespace
} // namespace nyvorn::cli
