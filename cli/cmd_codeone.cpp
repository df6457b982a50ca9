// nyvorn codeone DATA OUT: a Code One symbol in a new image file of the symbol's size (quiet
// zone included), or with --size the size that Ny5w32 reports for it.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "cli/batch.h"
#include "cli/codeone_settings.h"
#include "cli/command.h"
#include "cli/lengths.h"
#include "cli/page_files.h"
#include "nyvorn/codeone.h"

namespace nyvorn::cli {
namespace {

// Filled by CLI11 while it parses the command line and only read by runCodeOne. An empty string
// stands for an option that was not given.
struct Options {
    std::string data, dataFile, output;
    CodeOneSettings symbol; // version, module, append, header: the options `nyvorn clean` shares
    uint32_t dpi = DefaultDpi;
    std::string units = "px";
    bool size = false, force = false, dryRun = false;
    std::string bar, space;
};

// For a non-zero status from the Ny5w32 calls; usage() below is for what is refused before or
// around them, and the two give different exit codes.
int fail(const std::string& what, uint32_t status) {
    reportStatus(what, "Ny5w32", status);
    return ExitFailed;
}

int usage(const std::string& text) {
    std::fprintf(stderr, "nyvorn codeone: %s\n", text.c_str());
    return ExitUsage;
}

// RRGGBB in hexadecimal, as a colour value 0x00BBGGRR.
bool parseColour(const std::string& s, uint32_t& colour) {
    // The length and digit checks come first because std::stoul throws on text without digits and
    // would accept a sign or a 0x prefix.
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const uint32_t rgb = uint32_t(std::stoul(s, nullptr, 16));
    // Red and blue change places and green stays: 336699 is read as 0x336699 and becomes 0x33 |
    // 0x6600 | 0x990000 = 0x996633.
    colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

// Fills one record from the options, then either prints the size or goes on to measure the symbol
// in pixels, draw it into a page of that size and write the page. The output is touched only after
// the drawing has succeeded.
int runCodeOne(const Options& o) {
    std::string bytes = o.data;
    if (!o.dataFile.empty()) {
        std::ifstream in(o.dataFile, std::ios::binary);
        if (!in) return usage(o.dataFile + ": cannot be read");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CodeOneWriteParams r;
    NyCodeOneWriteInit(&r, sizeof r);
    // The record borrows this pointer, and so does its copy `pixels` below, so `bytes` must stay
    // alive and unchanged until the last NyCodeOne call.
    r.Data = bytes.c_str();
    r.DataLength = uint32_t(bytes.size()); // 0 for an empty message: up to the terminating zero
    std::string error;
    if (!codeOneRecord(o.symbol, r, error)) return usage(error);
    // The tool's one vocabulary of units; the words this command took before still work.
    if (o.units == "px" || o.units == "pixels")
        r.Units = NY_C1_UNITS_PIXELS;
    else if (o.units == "in100" || o.units == "hundredths")
        r.Units = NY_C1_UNITS_HUNDREDTHS_INCH;
    else if (o.units == "mm")
        r.Units = NY_C1_UNITS_MILLIMETRES;
    else
        return usage("--units takes px, in100 or mm");
    // One colour is enough to switch to a 24-bit page; the colour not given keeps the value
    // already in the record.
    const bool colours = !o.bar.empty() || !o.space.empty();
    if (colours) {
        r.Flags |= NY_C1_USE_COLORS;
        if (!o.bar.empty() && !parseColour(o.bar, r.BarColor))
            return usage("--bar takes RRGGBB in hexadecimal");
        if (!o.space.empty() && !parseColour(o.space, r.SpaceColor))
            return usage("--space takes RRGGBB in hexadecimal");
    }

    ImageDescriptor resolution{};
    resolution.XResolution = o.dpi | NY_QUIET;
    if (o.size) {
        const uint32_t status = NyCodeOneWriteGetSize(&resolution, &r);
        if (status != 0) return fail("size", status);
        std::printf("%d x %d %s\n", r.AreaWidth, r.AreaHeight, o.units.c_str());
        return ExitOk;
    }
    if (o.output.empty()) return usage("an output file is needed (or --size)");
    const auto format = formatOfPath(o.output);
    if (!format) return usage(o.output + ": not a .bmp, .tif or .png file");

    // A page is allocated in pixels whatever --units says, so the measuring is done on a copy set
    // to pixels.
    CodeOneWriteParams pixels = r;
    pixels.Units = NY_C1_UNITS_PIXELS;
    uint32_t status = NyCodeOneWriteGetSize(&resolution, &pixels);
    if (status != 0) return fail(o.output, status);
    Page page;
    page.allocate(pixels.AreaWidth, pixels.AreaHeight, colours ? 24 : 1);
    page.xDpi = page.yDpi = o.dpi;
    ImageDescriptor image = page.descriptor();
    // Clears the measured size, so that it is not handed to the write as a requested area.
    pixels.AreaWidth = pixels.AreaHeight = 0;
    status = NyCodeOneWrite(&image, &pixels);
    if (status != 0) return fail(o.output, status);

    std::error_code ec;
    // The symbol is already drawn here, so a dry run still reports data that cannot be encoded,
    // and it does not stop at an existing output. With `ec`, exists() returns false on an error
    // instead of throwing.
    if (!o.force && !o.dryRun && std::filesystem::exists(o.output, ec)) {
        std::fprintf(stderr, "nyvorn: codeone: %s exists; add --force to replace it\n", o.output.c_str());
        return ExitFailed;
    }
    if (o.dryRun) {
        std::fprintf(stderr, "%s: %d x %d pixels (dry run: nothing written)\n", o.output.c_str(), page.width,
                     page.height);
        return ExitOk;
    }
    // Under a temporary name, renamed when whole: a failed write leaves nothing behind.
    if (!makeOutputFolder(o.output, error)) return usage(error);
    // Declared before `sink`, so it is destroyed after it: on failure the sink is gone before the
    // temporary file is removed.
    PendingFile pending(o.output);
    // The format comes from the output's name, as the temporary name ends in .partial.
    auto sink = PageSink::create(pending.path(), *format, error);
    // The order matters: commit renames the file, so it runs only after write and close have both
    // succeeded.
    if (!sink || !sink->write(page, error) || !sink->close(error) || !pending.commit(error)) {
        replaceAll(error, pending.path(), o.output);
        std::fprintf(stderr, "nyvorn: codeone: %s\n", error.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

// Initialising this constant is what registers the command; its value is not used.
const bool registered =
    registerCommand("codeone", "Write a Code One symbol into a new image file", [](CLI::App& app) {
        // Shared with the returned run, because CLI11 keeps references to these fields and fills
        // them after this setup has returned.
        auto o = std::make_shared<Options>();
        app.add_option("data", o->data, "Bytes to encode");
        app.add_option("output", o->output, "Image file to write (.bmp, .tif, .png)");
        app.add_option("--data-file", o->dataFile, "Encode the bytes of this file instead")
            ->check(CLI::ExistingFile);
        addCodeOneOptions(app, o->symbol);
        app.add_option("--dpi", o->dpi, "Resolution of the image in dots per inch")->capture_default_str();
        app.add_option("--units", o->units, "Units of --size: px, in100 (hundredths of an inch) or mm")
            ->capture_default_str();
        app.add_flag("-f,--force", o->force, "Replace the output if it exists");
        app.add_flag("-n,--dry-run", o->dryRun, "Make the symbol and say its size; write nothing");
        app.add_option("--bar", o->bar, "Colour of dark modules, RRGGBB (makes a 24-bit image)");
        app.add_option("--space", o->space,
                       "Colour of light modules and quiet zone, RRGGBB (makes a 24-bit image)");
        app.add_flag("--size", o->size, "Print the size of the symbol instead of writing it");
        return [o] {
            // For `codeone --data-file msg.bin out.png` the parser puts out.png into `data` and
            // leaves `output` empty, so it is moved. With two positionals nothing moves, and the
            // file's bytes replace the first.
            if (!o->dataFile.empty() && !o->data.empty() && o->output.empty()) {
                // With --data-file the one positional argument is the output file.
                o->output = o->data;
                o->data.clear();
            }
            return runCodeOne(*o);
        };
    });

} // namespace
} // namespace nyvorn::cli
