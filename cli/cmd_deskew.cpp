// nyvorn deskew IN... OUT: measures how far pages are turned, straightens them (and registers them,
// when asked) with NySkew32, and writes the result through the tool's page-file pipeline. Pages that are not
// 1-bit are made 1-bit first
// (--binarize, as every subcommand does). The measured skew is reported as the pair and as an angle; --json
// gives it for machines. The measuring, the safety rules (--max-angle, --min-angle, blank pages) and
// --angle are the deskew stage of `nyvorn clean`, with the same options.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/page_command.h"
#include "cli/page_input.h"
#include "cli/pipeline.h"
#include "cli/skew_settings.h"

namespace nyvorn::cli {
namespace {

struct Options {
    PageRunSettings run;
    std::vector<int32_t> skew; // given pair instead of measuring
    std::string skewText;
    CleanSettings stage; // only its deskew stage runs
    InputSettings input;
    bool report = false;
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

bool deskewPage(const Options& o, Page& page, PageOutcome& outcome, std::string& error) {
    const Binarization binarized = makeBilevel(page, o.input);
    PageReport report;
    report.binarized = binarized.text, report.binarizedJson = binarized.json;
    if (!o.skew.empty()) {
        if (!straightenBy(page, o, error)) return false;
        char text[96];
        std::snprintf(text, sizeof text, "straightened by %d, %d (%s)", o.skew[0], o.skew[1],
                      o.stage.skew.units.c_str());
        outcome.text = text;
        outcome.json = describeJsonFields(report);
        return true;
    }
    if (!cleanPage(page, o.stage, 0, false, report, error)) return false;
    outcome.json = describeJsonFields(report);
    if (report.measured && !o.stage.skew.angle) {
        const double degrees = report.skewDegrees;
        char text[160];
        std::snprintf(text, sizeof text, "skew %d, %d (%s): %.3f degrees %s", report.skewDx, report.skewDy,
                      o.stage.skew.units.c_str(), std::fabs(degrees),
                      degrees > 0   ? "clockwise"
                      : degrees < 0 ? "counter-clockwise"
                                    : "(level)");
        outcome.text = text;
        char dxdy[64];
        std::snprintf(dxdy, sizeof dxdy, ",\"skew_dx\":%d,\"skew_dy\":%d", report.skewDx, report.skewDy);
        outcome.json += dxdy;
    }
    if (o.report)
        outcome.text += (outcome.text.empty() ? "" : "; ") + describe(report);
    else if (!report.skewNote.empty())
        outcome.text += (outcome.text.empty() ? "" : "; ") + report.skewNote;
    return true;
}

const bool registered =
    registerCommand("deskew", "Measure the skew of pages and straighten them", [](CLI::App& app) {
        auto o = std::make_shared<Options>();
        o->stage.despeckle = o->stage.lines = false;
        addPageRunOptions(app, o->run, 1);
        app.add_flag("--detect-only", o->stage.detectOnly, "Only measure and report the skew; write nothing");
        addSkewOptions(app, o->stage.skew);
        app.add_option("--skew", o->skewText,
                       "Straighten by this pair DX,DY (in --units) instead of measuring: going down DY rows, "
                       "a vertical line moves DX to the right")
            ->each([o](const std::string& text) { o->skew = parsePair(text); })
            ->check(pairCheck());
        addInputOptions(app, o->input);
        app.add_flag("--report", o->report,
                     "Say everything that was found and done: the angle, why a page was left alone");
        app.add_flag("--report-box", o->stage.showBoxes, "Show the module's report box");
        app.footer("Angles are positive when the page is turned clockwise (its right side lower); a "
                   "clockwise page has a negative DX.");
        return [o] {
            if (!o->stage.detectOnly && o->run.files.size() < 2) {
                std::fprintf(stderr, "nyvorn: deskew: an output is needed (or --detect-only)\n");
                return ExitUsage;
            }
            if (!o->skew.empty() && o->stage.skew.angle) {
                std::fprintf(stderr, "nyvorn: deskew: --skew and --angle both give the skew; keep one\n");
                return ExitUsage;
            }
            if (!o->skew.empty() && o->stage.detectOnly) {
                std::fprintf(stderr,
                             "nyvorn: deskew: --skew gives the skew, --detect-only measures it; drop one\n");
                return ExitUsage;
            }
            // Measuring writes nothing: every file named is a page to measure.
            o->run.hasOutput = !o->stage.detectOnly;
            o->run.writes = !o->stage.detectOnly;
            o->run.reading = o->input.decoding();
            return runPages("deskew", o->run,
                            [o](Page& page, const PageContext&, PageOutcome& outcome, std::string& error) {
                                return deskewPage(*o, page, outcome, error);
                            });
        };
    });

} // namespace
} // namespace nyvorn::cli
