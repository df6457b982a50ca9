// nyvorn info FILE...: what page files hold, page by page, read as every subcommand reads them (its
// format, size, depth and resolution), a BMP file also as the BMP module reads it (header and colour
// table). Runs as a batch (folders with -r, --jobs, --json records), printing each page in order.
#include <cstdio>
#include <memory>

#include "cli/command.h"
#include "cli/page_command.h"
#include "cli/page_files.h"
#include "cli/pipeline.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

struct InfoOptions {
    PageRunSettings run;
    bool palette = false;
};

std::string format(const char* pattern, auto... values) {
    std::string text(std::size_t(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// The header and colour table of a BMP file as the BMP module reads them; false with `error` set
// when the module refuses the file.
bool describeBmp(const std::string& file, bool palette, PageOutcome& outcome, std::string& error) {
    ImageDescriptor image;
    HeaderBuffer header;
    const uint32_t status = readBmpFile(file, image, header);
    if (status != 0) {
        error = "Ny1bmp32 status " + std::to_string(status) + " (" + statusMeaning("Ny1bmp32", status) + ")";
        return false;
    }
    const NyBitmapInfoHeader& h = header.Header;
    std::string& t = outcome.text;
    t += format("  rows         %u, %d bytes each, %s in the file\n", image.Rows, image.BytesPerRow,
                h.biHeight < 0 ? "top row first" : "bottom row first");
    if (image.BitsPerPixel == 1)
        t += format("  polarity     %s\n",
                    image.PaperIsOne ? "set bits are paper (white)" : "set bits are ink");
    t += format("  header       biSize %u, biWidth %d, biHeight %d, biPlanes %u, biBitCount %u,\n"
                "               biCompression %u, biSizeImage %u, biXPelsPerMeter %d, biYPelsPerMeter %d,\n"
                "               biClrUsed %u, biClrImportant %u\n",
                h.biSize, h.biWidth, h.biHeight, h.biPlanes, h.biBitCount, h.biCompression, h.biSizeImage,
                h.biXPelsPerMeter, h.biYPelsPerMeter, h.biClrUsed, h.biClrImportant);
    outcome.json += format(",\"bmp\":{\"bit_count\":%u,\"compression\":%u,\"top_down\":%s", h.biBitCount,
                           h.biCompression, h.biHeight < 0 ? "true" : "false");
    if (image.BitsPerPixel <= 8) {
        const int entries = 1 << image.BitsPerPixel;
        t += format("  colour table %d entries\n", entries);
        outcome.json += ",\"colour_table\":[";
        for (int i = 0; i < entries; ++i) {
            const NyRgbQuad& q = header.ColourTable[i];
            if (palette) t += format("    %3d  red %3u green %3u blue %3u\n", i, q.Red, q.Green, q.Blue);
            outcome.json += format("%s[%u,%u,%u]", i ? "," : "", q.Red, q.Green, q.Blue);
        }
        outcome.json += "]";
    } else if (image.BitsPerPixel == 16 || image.BitsPerPixel == 32) {
        const auto* masks = reinterpret_cast<const uint32_t*>(header.ColourTable);
        t += format("  masks        red %08X green %08X blue %08X\n", masks[0], masks[1], masks[2]);
        outcome.json += format(",\"masks\":[%u,%u,%u]", masks[0], masks[1], masks[2]);
    }
    outcome.json += "}";
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    return true;
}

bool infoPage(const InfoOptions& o, const Page& page, const PageContext& where, PageOutcome& outcome,
              std::string& error) {
    const std::string& file = where.job->input;
    const decode::Format kind = decode::sniffFile(file);
    std::string& t = outcome.text;
    if (where.page == 0) t = format("%s\n  format       %s\n", where.input.c_str(), decode::formatName(kind));
    const char* depth = page.bitsPerPixel == 1   ? "ink and paper"
                        : page.bitsPerPixel == 8 ? "grey levels"
                                                 : "colour";
    t += format("  page %-7d %d x %d pixels, read as %d bit%s per pixel (%s)\n", where.page + 1, page.width,
                page.height, page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s", depth);
    t += page.xDpi ? format("  resolution   %u x %u dpi\n", page.xDpi, page.yDpi)
                   : "  resolution   none given\n";
    outcome.json = "\"format\":" + jsonString(decode::formatName(kind)) +
                   format(",\"width\":%d,\"height\":%d,\"bits_per_pixel\":%d", page.width, page.height,
                          page.bitsPerPixel) +
                   (page.xDpi ? format(",\"x_dpi\":%u,\"y_dpi\":%u", page.xDpi, page.yDpi)
                              : std::string(",\"x_dpi\":null,\"y_dpi\":null"));
    if (kind == decode::Format::Bmp && !describeBmp(file, o.palette, outcome, error)) return false;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return true;
}

const bool registered = registerCommand("info", "Show what page files hold, page by page", [](CLI::App& app) {
    auto o = std::make_shared<InfoOptions>();
    o->run.reports = true, o->run.hasOutput = false, o->run.writes = false;
    addPageRunOptions(app, o->run, 1);
    app.add_flag("--palette", o->palette, "List every colour-table entry (BMP)");
    app.add_option("--max-pixels", o->run.reading.maxPixels,
                   "Refuse pictures that declare more pixels than this")
        ->capture_default_str();
    return [o] {
        return runPages("info", o->run,
                        [o](Page& page, const PageContext& where, PageOutcome& outcome, std::string& error) {
                            return infoPage(*o, page, where, outcome, error);
                        });
    };
});

} // namespace
} // namespace nyvorn::cli
