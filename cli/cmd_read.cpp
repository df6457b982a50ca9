// nyvorn read FILE...: every Code One symbol in pictures (any page file the tool reads, page by page,
// folders with -r, pages in parallel with --jobs), found and decoded by Ny7r32: data, centre,
// version, turn, corrections, printed page by page in order or as JSON records. The exit status is 0
// when a symbol was read, 3 when every page was read and none held one (damaged ones that could not
// be are counted), 1 when a page could not be read and 2 for bad arguments.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/page_command.h"
#include "cli/page_files.h"
#include "cli/pipeline.h"
#include "nyvorn/symbol_reader.h"

namespace nyvorn::cli {
namespace {

// The picture was read and searched, and held no symbol that could be read.
constexpr int ExitNoSymbol = 3;

struct Options {
    PageRunSettings run;
    bool darkOnly = false;
    bool globalThreshold = false;
    uint32_t maxSymbols = 0, minModule = 0, maxModule = 0, timeLimit = 0;
};

// Bytes as the inside of a quoted string: printable ASCII as it is (quote and backslash escaped),
// every other byte through `escape` ("\\x%02X" for the terminal, "\\u%04X" for JSON, where each
// byte becomes the character of that number).
std::string quoted(const uint8_t* data, uint32_t length, const char* escape) {
    std::string s;
    char buf[8];
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (b == '\\' || b == '"') {
            s += '\\';
            s += char(b);
        } else if (b >= 32 && b < 127) {
            s += char(b);
        } else {
            std::snprintf(buf, sizeof buf, escape, b);
            s += buf;
        }
    }
    return s;
}

std::string shown(const uint8_t* data, uint32_t length) {
    return quoted(data, length, "\\x%02X");
}

std::string jsonBytes(const uint8_t* data, uint32_t length) {
    return "\"" + quoted(data, length, "\\u%04X") + "\"";
}

std::string hex(const uint8_t* data, uint32_t length) {
    std::string s;
    char buf[4];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        s += buf;
    }
    return s;
}

char letter(uint32_t version) {
    return version >= 3 && version <= 10 ? char('A' + version - 3) : '?';
}

// The symbols of one page: its line and its symbols, as text and as JSON fields.
bool readPage(const Options& o, Page& page, const PageContext& where, PageOutcome& outcome,
              std::string& error, std::atomic<uint32_t>& found) {
    ImageDescriptor image = page.descriptor(); // 1-bit: a set bit is ink; 8 bits grey; 24 bits blue first
    SymbolReadParams record{};
    record.Length = sizeof record;
    record.MinModule = o.minModule;
    record.MaxModule = o.maxModule;
    record.MaxSymbols = o.maxSymbols;
    record.Flags = (o.darkOnly ? 0 : NY_SYMBOL_READ_BOTH_POLARITIES) |
                   (o.timeLimit ? NY_SYMBOL_READ_TIME_LIMIT : 0) |
                   (o.minModule == 2 ? NY_SYMBOL_READ_SMALL_MODULES : 0) |
                   (o.globalThreshold ? 0 : NY_SYMBOL_READ_LOCAL_THRESHOLD);
    record.Option = o.timeLimit;
    const uint32_t status = Ny7ReadDIB(&image, &record, nullptr);
    if (status != 0) {
        error = "Ny7r32 status " + std::to_string(status) + " (" + statusMeaning("Ny7r32", status) + ")";
        return false;
    }
    found += record.SymbolCount;
    char buf[512];
    std::string& t = outcome.text;
    std::string& j = outcome.json;
    std::snprintf(buf, sizeof buf, "%s: %d x %d pixels, %d bit%s per pixel: %u symbol%s",
                  where.pages > 1 ? (" page " + std::to_string(where.page + 1)).c_str() : "", page.width,
                  page.height, page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s", record.SymbolCount,
                  record.SymbolCount == 1 ? "" : "s");
    t = where.input + buf;
    std::snprintf(buf, sizeof buf,
                  "\"width\":%d,\"height\":%d,\"bits_per_pixel\":%d,\"rejected\":%u,"
                  "\"time_limit_reached\":%s,\"symbols\":[",
                  page.width, page.height, page.bitsPerPixel, record.Rejected,
                  record.Outcome & NY_SYMBOL_OUTCOME_TIME_LIMIT ? "true" : "false");
    j = buf;
    const auto* at = static_cast<const uint8_t*>(record.Results);
    for (uint32_t i = 0; i < record.SymbolCount; ++i) {
        SymbolResult r;
        std::memcpy(&r, at, sizeof r);
        const uint8_t* data = at + sizeof r;
        std::snprintf(buf, sizeof buf,
                      "%s{\"version\":\"%c\",\"centre\":[%d,%d],\"rotation\":%u,\"module_size\":%.2f,"
                      "\"corrected\":%u,\"light_on_dark\":%s,\"append\":",
                      i ? "," : "", letter(r.Version), r.CentreX, r.CentreY, r.Rotation, r.ModuleSize / 100.0,
                      r.Corrected, r.Properties & NY_SYMBOL_LIGHT_ON_DARK ? "true" : "false");
        j += buf;
        if (r.Properties & NY_SYMBOL_APPEND) {
            std::snprintf(buf, sizeof buf, "{\"position\":%u,\"count\":%u}", r.AppendPosition, r.AppendCount);
            j += buf;
        } else {
            j += "null";
        }
        j += ",\"length\":" + std::to_string(r.DataLength) + ",\"data\":" + jsonBytes(data, r.DataLength) +
             ",\"hex\":\"" + hex(data, r.DataLength) + "\"}";
        std::snprintf(
            buf, sizeof buf,
            "\n  %u. version %c at %d, %d, turned %u degrees, modules of %.2f pixels, %u corrected%s", i + 1,
            letter(r.Version), r.CentreX, r.CentreY, r.Rotation, r.ModuleSize / 100.0, r.Corrected,
            r.Properties & NY_SYMBOL_LIGHT_ON_DARK ? ", light on dark" : "");
        t += buf;
        if (r.Properties & NY_SYMBOL_APPEND) {
            if (r.AppendCount)
                std::snprintf(buf, sizeof buf, ", symbol %u of %u", r.AppendPosition, r.AppendCount);
            else
                std::snprintf(buf, sizeof buf, ", part of a set");
            t += buf;
        }
        std::snprintf(buf, sizeof buf, "\n     %u byte%s: \"", r.DataLength, r.DataLength == 1 ? "" : "s");
        t += buf + shown(data, r.DataLength) + "\"";
        at += r.EntrySize;
    }
    j += "]";
    if (record.Rejected) {
        std::snprintf(buf, sizeof buf, "\n  %u more symbol%s found but too damaged to read", record.Rejected,
                      record.Rejected == 1 ? "" : "s");
        t += buf;
    }
    if (record.Outcome & NY_SYMBOL_OUTCOME_TIME_LIMIT) t += "\n  the time limit ended the search";
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    return true;
}

const bool registered = registerCommand(
    "read", "Read the Code One symbols of a picture (BMP, TIFF, PNG, JPEG); exit status 3 when it holds none",
    [](CLI::App& app) {
        auto o = std::make_shared<Options>();
        o->run.reports = true, o->run.hasOutput = false, o->run.writes = false;
        addPageRunOptions(app, o->run, 1);
        app.add_flag("--dark-only", o->darkOnly, "Read dark-on-light symbols only");
        app.add_flag("--global-threshold", o->globalThreshold,
                     "Grey and colour pictures: one threshold for the whole picture (from its histogram) "
                     "instead of the local one, which copes with light ink, grey boards and uneven light");
        app.add_option("--max", o->maxSymbols, "Stop after this many symbols (on each page)");
        app.add_option("--min-module", o->minModule,
                       "Smallest module side searched, in pixels (default 3; 2 searches the picture at "
                       "twice its size, about four times slower)");
        app.add_option("--max-module", o->maxModule, "Largest module side searched, in pixels");
        app.add_option("--time-limit", o->timeLimit, "Stop searching a page after this many milliseconds");
        return [o] {
            if (o->minModule == 1) {
                std::fprintf(
                    stderr,
                    "nyvorn: read: --min-module: modules of 1 pixel cannot be read; 2 is the smallest\n");
                return ExitUsage;
            }
            auto found = std::make_shared<std::atomic<uint32_t>>(0);
            o->run.exitCode = [found](int code) {
                return code == ExitOk && *found == 0 ? ExitNoSymbol : code;
            };
            return runPages(
                "read", o->run,
                [o, found](Page& page, const PageContext& where, PageOutcome& outcome, std::string& error) {
                    return readPage(*o, page, where, outcome, error, *found);
                });
        };
    });

} // namespace
} // namespace nyvorn::cli
