// nyvorn deskew IN OUT: measures how far a page is turned, straightens it (and registers it,
// when asked) with NySkew32, and writes the result. Pages that are not 1-bit are made 1-bit first
// (--binarize, as every subcommand does). The measured skew is printed as the pair and as an angle; --json
// prints it for machines. The measuring, the safety rules (--max-angle, --min-angle, blank pages) and
// --angle are the deskew stage of `nyvorn clean`, with the same options.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "cli/pipeline.h"
#include "cli/skew_settings.h"

namespace nyvorn::cli {
namespace {

struct Options {
    std::string in, out;
    std::vector<int32_t> skew; // given pair instead of measuring
    std::string skewText;
    CleanSettings stage; // only its deskew stage runs
    uint32_t dpi = 0;    // assumed when the file does not say (and then kept in the output)
    InputSettings input;
    bool report = false, json = false;
};

// Straightens by the given pair, in the options' units.
bool straightenBy(Page& page, const Options& o, std::string& error) {
    SkewParams p = skewRecord(o.stage.skew);
    p.SkewDx = o.skew[0], p.SkewDy = o.skew[1];
    p.Operations = uint8_t(NY_SKEW_STRAIGHTEN | (o.stage.skew.target.size() == 2 ? NY_SKEW_REGISTER : 0));
    if (page.xDpi == 0 && p.Units != 0) {
        error = resolutionNeeded("a skew or registration point");
        return false;
    }
    ImageDescriptor d = page.descriptor();
    if (o.stage.showBoxes) d.XResolution &= ~NY_QUIET;
    const uint16_t status = NySkew32(&d, &p);
    if (status != 0) {
        error = "NySkew32 status " + std::to_string(status) + " (" + statusMeaning("NySkew32", status) + ")";
        return false;
    }
    return true;
}

int runDeskew(const Options& o) {
    std::string error;
    std::optional<FileFormat> format;
    if (!o.stage.detectOnly && !(format = formatOfPath(o.out))) {
        std::fprintf(stderr, "nyvorn: %s: unknown file type (use .bmp, .tif or .png)\n", o.out.c_str());
        return ExitUsage;
    }
    auto source = PageSource::open(o.in, error, o.input.decoding());
    Page page;
    if (!source || !source->next(page, error)) {
        std::fprintf(stderr, "nyvorn: %s: %s\n", o.in.c_str(), error.empty() ? "no page" : error.c_str());
        return ExitFailed;
    }
    if (!page.xDpi && o.dpi) page.xDpi = page.yDpi = o.dpi;
    const Binarization binarized = makeBilevel(page, o.input);

    PageReport report;
    report.binarized = binarized.text, report.binarizedJson = binarized.json;
    if (!o.skew.empty()) {
        if (!straightenBy(page, o, error)) {
            std::fprintf(stderr, "nyvorn: %s: %s\n", o.in.c_str(), error.c_str());
            return ExitFailed;
        }
    } else {
        if (!cleanPage(page, o.stage, 0, false, report, error)) {
            std::fprintf(stderr, "nyvorn: %s: %s\n", o.in.c_str(), error.c_str());
            return ExitFailed;
        }
        if (o.json) {
            std::printf("%s\n", describeJson(report, o.in, o.stage.detectOnly ? "" : o.out, 1).c_str());
        } else if (report.measured && !o.stage.skew.angle) {
            const double degrees = report.skewDegrees;
            std::printf("%s: skew %d, %d (%s): %.3f degrees %s\n", o.in.c_str(), report.skewDx, report.skewDy,
                        o.stage.skew.units.c_str(), std::fabs(degrees),
                        degrees > 0   ? "clockwise"
                        : degrees < 0 ? "counter-clockwise"
                                      : "(level)");
        }
        if (o.report && !o.json)
            std::printf("%s: %s\n", o.in.c_str(), describe(report).c_str());
        else if (!report.skewNote.empty() && !o.json)
            std::printf("%s: %s\n", o.in.c_str(), report.skewNote.c_str());
    }
    if (o.stage.detectOnly) return ExitOk;
    auto sink = PageSink::create(o.out, *format, error);
    if (!sink || !sink->write(page, error) || !sink->close(error)) {
        std::fprintf(stderr, "nyvorn: %s: %s\n", o.out.c_str(), error.c_str());
        return ExitFailed;
    }
    return ExitOk;
}

const bool registered =
    registerCommand("deskew", "Measure the skew of a page and straighten it", [](CLI::App& app) {
        auto o = std::make_shared<Options>();
        o->stage.despeckle = o->stage.lines = false;
        app.add_option("in", o->in, "Page to read (BMP, TIFF, PNG, JPEG or PNM)")
            ->required()
            ->check(CLI::ExistingFile);
        app.add_option("out", o->out, "Page to write (not needed with --detect-only)");
        app.add_flag("--detect-only", o->stage.detectOnly, "Only measure and print the skew; write nothing");
        addSkewOptions(app, o->stage.skew);
        app.add_option("--skew", o->skewText,
                       "Straighten by this pair DX,DY (in --units) instead of measuring: going down DY rows, "
                       "a vertical line moves DX to the right")
            ->each([o](const std::string& text) { o->skew = parsePair(text); })
            ->check(pairCheck());
        app.add_option("--dpi", o->dpi,
                       "Resolution to assume when the file gives none (kept in the output); needed only for "
                       "lengths in inches or millimetres");
        addInputOptions(app, o->input);
        app.add_flag("--report", o->report,
                     "Print what was found and done: the angle, why a page was left alone");
        app.add_flag("--json", o->json, "Print the report as one JSON object");
        app.add_flag("--report-box", o->stage.showBoxes, "Show the module's report box");
        app.footer("Angles are positive when the page is turned clockwise (its right side lower); a "
                   "clockwise page has a negative DX.");
        return [o] {
            if (!o->stage.detectOnly && o->out.empty()) {
                std::fprintf(stderr, "nyvorn deskew: an output file is needed (or --detect-only)\n");
                return ExitUsage;
            }
            if (!o->skew.empty() && o->stage.skew.angle) {
                std::fprintf(stderr, "nyvorn deskew: --skew and --angle both give the skew; keep one\n");
                return ExitUsage;
            }
            return runDeskew(*o);
        };
    });

} // namespace
} // namespace nyvorn::cli
