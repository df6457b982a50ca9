// nyvorn stamp IN OUT: one line of text, a counter or both stamped into a page with NyStmp32.
// 1-bit pages go through NyStamp32; grey and colour pages through NyStampDIB32 as top-down
// pictures (grey pages with a palette of 256 grey levels, so colours become their nearest grey).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "cli/page_files.h"
#include "cli/stamp_settings.h"
#include "nyvorn/stamp.h"

namespace nyvorn::cli {
namespace {

struct StampOptions {
    StampSettings shared; // text, mode, position, face: the options `nyvorn clean` shares
    int32_t counter = 0;
    bool counterGiven = false;
    bool transparent = false;
    std::string colour, background; // RRGGBB
    uint32_t dpi = 300;
};

// "RRGGBB" as the modules' colour value 0x00BBGGRR.
bool parseColour(const std::string& text, uint32_t& out) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const uint32_t rgb = uint32_t(std::stoul(text, nullptr, 16));
    out = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

int runStamp(const std::string& in, const std::string& out, const StampOptions& o) {
    const auto format = formatOfPath(out);
    if (!format) {
        std::fprintf(stderr, "nyvorn: %s: the extension names no format (.bmp, .tif, .png)\n", out.c_str());
        return ExitUsage;
    }
    StampParams record = stampRecord(o.shared, o.counterGiven, o.counter);
    if (o.transparent) record.Style |= NY_STAMP_TRANSPARENT;
    if (!o.colour.empty() || !o.background.empty()) {
        record.Flags |= NY_STAMP_USE_COLORS;
        if ((!o.colour.empty() && !parseColour(o.colour, record.TextColor)) ||
            (!o.background.empty() && !parseColour(o.background, record.BackColor))) {
            std::fprintf(stderr, "nyvorn: colours are six hexadecimal digits RRGGBB\n");
            return ExitUsage;
        }
    }

    std::string error;
    auto source = PageSource::open(in, error);
    Page page;
    if (!source || !source->next(page, error)) {
        std::fprintf(stderr, "nyvorn: %s\n", error.empty() ? (in + ": no page").c_str() : error.c_str());
        return ExitFailed;
    }
    ImageDescriptor d = page.descriptor();
    if (!page.xDpi) d.XResolution = o.dpi | NY_QUIET, d.YResolution = 0;
    uint16_t status;
    if (page.bitsPerPixel == 1) {
        status = NyStamp32(&d, &record);
    } else {
        HeaderBuffer header{};
        header.Header.biSize = sizeof header.Header;
        header.Header.biWidth = page.width;
        header.Header.biHeight = -page.height; // the page's rows are top-down
        header.Header.biPlanes = 1;
        header.Header.biBitCount = uint16_t(page.bitsPerPixel);
        for (int i = 0; i < 256; ++i) header.ColourTable[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        status = NyStampDIB32(&d, &record, &header.Header);
    }
    if (status != 0) {
        reportStatus(in, "NyStmp32", status);
        return ExitFailed;
    }
    const std::string& units = o.shared.units;
    const char* unit = units == "mm" ? " mm" : units == "in100" ? " hundredths of an inch" : " pixels";
    std::printf("%s: stamped at %d, %d, %d x %d%s\n", out.c_str(), record.TextLeft, record.TextTop,
                record.TextWidth, record.TextHeight, unit);
    auto sink = PageSink::create(out, *format, error);
    if (!sink || !sink->write(page, error) || !sink->close(error)) {
        std::fprintf(stderr, "nyvorn: %s\n", error.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

const bool registered =
    registerCommand("stamp", "Stamp a line of text and/or a counter into a page", [](CLI::App& app) {
        auto in = std::make_shared<std::string>(), out = std::make_shared<std::string>();
        auto o = std::make_shared<StampOptions>();
        app.add_option("in", *in, "Page to read (BMP, TIFF or PNG; the first page of a TIFF file)")
            ->required()
            ->check(CLI::ExistingFile);
        app.add_option("out", *out, "File to write, in the format its extension names")->required();
        addStampOptions(app, o->shared);
        app.add_option("--counter", o->counter, "Number printed as eight digits, zero-padded")
            ->each([o](const std::string&) { o->counterGiven = true; });
        app.add_flag("--transparent", o->transparent,
                     "Write only the text's own pixels (1-bit pages always get the whole box)");
        app.add_option("--color", o->colour, "Text colour RRGGBB (pages of more than 1 bit; default black)");
        app.add_option("--background", o->background, "Background colour RRGGBB (default white)");
        app.add_option("--dpi", o->dpi, "Resolution to assume when the file gives none (default 300)")
            ->check(CLI::Range(1u, 100000u));
        return [=] { return runStamp(*in, *out, *o); };
    });

} // namespace
} // namespace nyvorn::cli
