// nyvorn read FILE: every Code One symbol in a picture (BMP, and in the Linux build TIFF, PNG and JPEG,
// read by Ny132), found and decoded by Ny7r32: data, centre, version, turn, corrections. The exit
// status is 0 when a symbol was read, 3 when none was (damaged ones that could not be are
// counted), 1 when the picture could not be read and 2 for bad arguments.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/pipeline.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/symbol_reader.h"

namespace nyvorn::cli {
namespace {

// The picture was read and searched, and held no symbol that could be read.
constexpr int ExitNoSymbol = 3;

struct Options {
    std::string file;
    bool json = false;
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

int runRead(const Options& o) {
    ImageReadParams imageRecord{};
    imageRecord.FileName = o.file.c_str();
    imageRecord.Mode = NY_IMAGE_READ_ALL;
    imageRecord.Length = sizeof imageRecord;
    ImageDescriptor image;
    HeaderBuffer header;
    const uint32_t readStatus = Ny1ReadDIB(&image, &imageRecord, &header);
    if (readStatus != 0) {
        reportStatus(o.file, "Ny132", readStatus);
        return ExitFailed;
    }
    std::unique_ptr<ImageDescriptor, void (*)(ImageDescriptor*)> release(
        &image, [](ImageDescriptor* d) { Ny1ReadFreeMemory(d->MemoryHandle, &d->Pixels); });

    if (o.minModule == 1) {
        std::fprintf(stderr,
                     "nyvorn read: --min-module: modules of 1 pixel cannot be read; 2 is the smallest\n");
        return ExitUsage;
    }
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
    const uint32_t status = Ny7ReadDIB(&image, &record, &header);
    if (status != 0) {
        reportStatus(o.file, "Ny7r32", status);
        return ExitFailed;
    }

    const auto* at = static_cast<const uint8_t*>(record.Results);
    if (o.json) {
        std::printf("{\"file\": %s, \"width\": %d, \"height\": %d, \"bits_per_pixel\": %u, \"rejected\": %u, "
                    "\"time_limit_reached\": %s, \"symbols\": [",
                    cli::jsonString(o.file).c_str(), image.Width, image.Height, image.BitsPerPixel,
                    record.Rejected, record.Outcome & NY_SYMBOL_OUTCOME_TIME_LIMIT ? "true" : "false");
    } else {
        std::printf("%s: %d x %d pixels, %u bit%s per pixel: %u symbol%s\n", o.file.c_str(), image.Width,
                    image.Height, image.BitsPerPixel, image.BitsPerPixel == 1 ? "" : "s", record.SymbolCount,
                    record.SymbolCount == 1 ? "" : "s");
    }
    for (uint32_t i = 0; i < record.SymbolCount; ++i) {
        SymbolResult r;
        std::memcpy(&r, at, sizeof r);
        const uint8_t* data = at + sizeof r;
        if (o.json) {
            std::printf(
                "%s\n  {\"version\": \"%c\", \"centre\": [%d, %d], \"rotation\": %u, \"module_size\": %.2f, "
                "\"corrected\": %u, \"light_on_dark\": %s, \"append\": ",
                i ? "," : "", letter(r.Version), r.CentreX, r.CentreY, r.Rotation, r.ModuleSize / 100.0,
                r.Corrected, r.Properties & NY_SYMBOL_LIGHT_ON_DARK ? "true" : "false");
            if (r.Properties & NY_SYMBOL_APPEND)
                std::printf("{\"position\": %u, \"count\": %u}", r.AppendPosition, r.AppendCount);
            else
                std::printf("null");
            std::printf(", \"length\": %u, \"data\": %s, \"hex\": \"%s\"}", r.DataLength,
                        jsonBytes(data, r.DataLength).c_str(), hex(data, r.DataLength).c_str());
        } else {
            std::printf(
                "  %u. version %c at %d, %d, turned %u degrees, modules of %.2f pixels, %u corrected%s",
                i + 1, letter(r.Version), r.CentreX, r.CentreY, r.Rotation, r.ModuleSize / 100.0, r.Corrected,
                r.Properties & NY_SYMBOL_LIGHT_ON_DARK ? ", light on dark" : "");
            if (r.Properties & NY_SYMBOL_APPEND) {
                if (r.AppendCount)
                    std::printf(", symbol %u of %u", r.AppendPosition, r.AppendCount);
                else
                    std::printf(", part of a set");
            }
            std::printf("\n     %u byte%s: \"%s\"\n", r.DataLength, r.DataLength == 1 ? "" : "s",
                        shown(data, r.DataLength).c_str());
        }
        at += r.EntrySize;
    }
    if (o.json) {
        std::printf("%s]}\n", record.SymbolCount ? "\n" : "");
    } else {
        if (record.Rejected)
            std::printf("  %u more symbol%s found but too damaged to read\n", record.Rejected,
                        record.Rejected == 1 ? "" : "s");
        if (record.Outcome & NY_SYMBOL_OUTCOME_TIME_LIMIT) std::printf("  the time limit ended the search\n");
    }
    const uint32_t found = record.SymbolCount;
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    return found ? ExitOk : ExitNoSymbol;
}

const bool registered = registerCommand(
    "read", "Read the Code One symbols of a picture (BMP, TIFF, PNG, JPEG); exit status 3 when it holds none",
    [](CLI::App& app) {
        auto o = std::make_shared<Options>();
        app.add_option("file", o->file, "Picture to read")->required()->check(CLI::ExistingFile);
        app.add_flag("--json", o->json, "Print the symbols as JSON");
        app.add_flag("--dark-only", o->darkOnly, "Read dark-on-light symbols only");
        app.add_flag("--global-threshold", o->globalThreshold,
                     "Grey and colour pictures: one threshold for the whole picture (from its histogram) "
                     "instead of the local one, which copes with light ink, grey boards and uneven light");
        app.add_option("--max", o->maxSymbols, "Stop after this many symbols");
        app.add_option("--min-module", o->minModule,
                       "Smallest module side searched, in pixels (default 3; 2 searches the picture at "
                       "twice its size, about four times slower)");
        app.add_option("--max-module", o->maxModule, "Largest module side searched, in pixels");
        app.add_option("--time-limit", o->timeLimit, "Stop searching after this many milliseconds");
        return [=] { return runRead(*o); };
    });

} // namespace
} // namespace nyvorn::cli
