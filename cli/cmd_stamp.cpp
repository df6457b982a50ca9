// nyvorn stamp IN... OUT: one line of text, a counter or both stamped into pages with NyStmp32.
// 1-bit pages go through NyStamp32; grey and colour pages through NyStampDIB32 as top-down
// pictures (grey pages with a palette of 256 grey levels, so colours become their nearest grey).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "cli/lengths.h"
#include "cli/page_command.h"
#include "cli/pipeline.h"
#include "cli/stamp_settings.h"
#include "nyvorn/stamp.h"

namespace nyvorn::cli {
namespace {

struct StampOptions {
    PageRunSettings run;
    StampSettings shared; // text, mode, position, face: the options `nyvorn clean` shares
    int32_t counter = 0;
    bool counterGiven = false;
    bool transparent = false;
    std::string colour, background; // RRGGBB
    StampParams record;             // made once the options are known
};

// "RRGGBB" as the modules' colour value 0x00BBGGRR.
bool parseColour(const std::string& text, uint32_t& out) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const uint32_t rgb = uint32_t(std::stoul(text, nullptr, 16));
    out = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

// Stamps one page; the counter goes up by one a page, in input order.
bool stampPage(const StampOptions& o, Page& page, const PageContext& where, PageOutcome& outcome,
               std::string& error) {
    StampParams record = o.record;
    if (o.counterGiven) record.Counter = o.counter + where.ordinal;
    ImageDescriptor d = page.descriptor();
    if (!page.xDpi) d.XResolution = DefaultDpi | NY_QUIET, d.YResolution = 0;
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
        error = "NyStmp32 status " + std::to_string(status) + " (" + statusMeaning("NyStmp32", status) + ")";
        return false;
    }
    const std::string& units = o.shared.units;
    const char* unit = units == "mm" ? " mm" : units == "in100" ? " hundredths of an inch" : " pixels";
    char text[160];
    std::snprintf(text, sizeof text, "stamped at %d, %d, %d x %d%s", record.TextLeft, record.TextTop,
                  record.TextWidth, record.TextHeight, unit);
    outcome.text = text;
    std::snprintf(text, sizeof text, "\"stamp_box\":[%d,%d,%d,%d],\"units\":%s", record.TextLeft,
                  record.TextTop, record.TextWidth, record.TextHeight, jsonString(units).c_str());
    outcome.json = text;
    if (o.counterGiven) outcome.json += ",\"counter\":" + std::to_string(record.Counter);
    return true;
}

const bool registered =
    registerCommand("stamp", "Stamp a line of text and/or a counter into pages", [](CLI::App& app) {
        auto o = std::make_shared<StampOptions>();
        addPageRunOptions(app, o->run);
        addStampOptions(app, o->shared);
        app.add_option(
               "--counter", o->counter,
               "Number printed as eight digits, zero-padded, on the first page; one more on each next page")
            ->each([o](const std::string&) { o->counterGiven = true; });
        app.add_flag("--transparent", o->transparent,
                     "Write only the text's own pixels (1-bit pages always get the whole box)");
        app.add_option("--color", o->colour, "Text colour RRGGBB (pages of more than 1 bit; default black)");
        app.add_option("--background", o->background, "Background colour RRGGBB (default white)");
        return [o] {
            o->record = stampRecord(o->shared, o->counterGiven, o->counter);
            if (o->transparent) o->record.Style |= NY_STAMP_TRANSPARENT;
            if (!o->colour.empty() || !o->background.empty()) {
                o->record.Flags |= NY_STAMP_USE_COLORS;
                if ((!o->colour.empty() && !parseColour(o->colour, o->record.TextColor)) ||
                    (!o->background.empty() && !parseColour(o->background, o->record.BackColor))) {
                    std::fprintf(stderr, "nyvorn: stamp: colours are six hexadecimal digits RRGGBB\n");
                    return ExitUsage;
                }
            }
            o->run.ordinals = o->counterGiven;
            o->run.reading = {o->run.reading.maxPixels, false};
            return runPages("stamp", o->run,
                            [o](Page& page, const PageContext& where, PageOutcome& outcome,
                                std::string& error) { return stampPage(*o, page, where, outcome, error); });
        };
    });

} // namespace
} // namespace nyvorn::cli
