// nyvorn deskew IN OUT: measures how far a page is turned, straightens it (and registers it,
// when asked) with NySkew32, and writes the result. Pages that are not 1-bit are made 1-bit with a
// grey threshold first. The measured skew is printed as the pair and as an angle.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/page_files.h"
#include "nyvorn/skew.h"

namespace nyvorn::cli {
namespace {

struct Options {
    std::string in, out;
    bool detectOnly = false;
    std::vector<int32_t> skew;   // given pair instead of measuring
    std::vector<int32_t> target; // registration point
    std::string method = "lines";
    std::string shear = "both";
    std::string units = "px";
    std::string searchUnits = "in100";
    uint32_t margin = 0, searchWidth = 400;
    uint32_t dpi = 300; // when the file does not say
    int threshold = 128;
    bool report = false;
};

const std::map<std::string, uint8_t> unitCodes = {{"px", 0}, {"in100", 1}, {"mm", 2}};

SkewParams recordOf(const Options& o) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Units = unitCodes.at(o.units);
    p.SearchUnits = unitCodes.at(o.searchUnits);
    p.Margin = o.margin;
    p.SearchWidth = o.searchWidth;
    p.Method = o.method == "margin" ? NY_SKEW_METHOD_MARGIN : NY_SKEW_METHOD_LINES;
    p.ShearMode = o.shear == "horizontal" ? NY_SKEW_SHEAR_HORIZONTAL
                  : o.shear == "vertical" ? NY_SKEW_SHEAR_VERTICAL
                                          : NY_SKEW_SHEAR_BOTH;
    uint8_t operations = o.skew.empty() ? NY_SKEW_DETECT : 0;
    if (!o.detectOnly) operations |= NY_SKEW_STRAIGHTEN;
    if (!o.target.empty()) {
        operations |= NY_SKEW_REGISTER;
        p.TargetX = o.target[0], p.TargetY = o.target[1];
    }
    if (!o.skew.empty()) p.SkewDx = o.skew[0], p.SkewDy = o.skew[1];
    p.Operations = operations;
    return p;
}

int runDeskew(const Options& o) {
    std::string error;
    std::optional<FileFormat> format;
    if (!o.detectOnly && !(format = formatOfPath(o.out))) {
        std::fprintf(stderr, "nyvorn: %s: unknown file type (use .bmp, .tif or .png)\n", o.out.c_str());
        return ExitUsage;
    }
    auto source = PageSource::open(o.in, error);
    Page page;
    if (!source || !source->next(page, error)) {
        std::fprintf(stderr, "nyvorn: %s: %s\n", o.in.c_str(), error.empty() ? "no page" : error.c_str());
        return ExitFailed;
    }
    page = threshold(page, o.threshold);
    if (!page.xDpi) page.xDpi = o.dpi;
    if (!page.yDpi) page.yDpi = page.xDpi;

    SkewParams p = recordOf(o);
    ImageDescriptor d = page.descriptor();
    if (o.report) d.XResolution &= ~NY_QUIET;
    const uint16_t status = NySkew32(&d, &p);
    if (status != 0) {
        reportStatus(o.in, "NySkew32", status);
        return ExitFailed;
    }
    if (p.Operations & NY_SKEW_DETECT) {
        const double degrees = -std::atan2(double(p.SkewDx), double(p.SkewDy)) * 180.0 / std::numbers::pi;
        std::printf("%s: skew %d, %d (%s): %.3f degrees %s\n", o.in.c_str(), p.SkewDx, p.SkewDy,
                    o.units.c_str(), std::fabs(degrees),
                    degrees > 0   ? "clockwise"
                    : degrees < 0 ? "counter-clockwise"
                                  : "(level)");
    }
    if (o.detectOnly) return ExitOk;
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
        app.add_option("in", o->in, "Page to read (BMP, TIFF or PNG)")->required()->check(CLI::ExistingFile);
        app.add_option("out", o->out, "Page to write (not needed with --detect-only)");
        app.add_flag("--detect-only", o->detectOnly, "Only measure and print the skew; write nothing");
        app.add_option("--method", o->method, "How to measure: lines (text lines) or margin (left margin)")
            ->check(CLI::IsMember({"lines", "margin"}));
        app.add_option("--skew", o->skew, "Straighten by this pair DX,DY instead of measuring")
            ->delimiter(',')
            ->expected(2);
        app.add_option("--register", o->target, "Move the content's top-left corner to X,Y")
            ->delimiter(',')
            ->expected(2);
        app.add_option("--units", o->units, "Unit of --skew, --register and the printed pair: px, in100, mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}));
        app.add_option("--shear", o->shear, "Shears to apply: both, horizontal or vertical")
            ->check(CLI::IsMember({"both", "horizontal", "vertical"}));
        app.add_option("--margin", o->margin, "Border distance that the margin search and registration skip");
        app.add_option("--search-width", o->searchWidth, "Width of the band searched for the left margin");
        app.add_option("--search-units", o->searchUnits, "Unit of --margin and --search-width: px, in100, mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}));
        app.add_option("--dpi", o->dpi, "Resolution to assume when the file gives none");
        app.add_option("--threshold", o->threshold,
                       "Grey level below which a pixel of a grey or colour page is ink")
            ->check(CLI::Range(0, 256));
        app.add_flag("--report", o->report, "Show the module's report box");
        return [o] {
            if (!o->detectOnly && o->out.empty()) {
                std::fprintf(stderr, "nyvorn deskew: an output file is needed (or --detect-only)\n");
                return ExitUsage;
            }
            return runDeskew(*o);
        };
    });

} // namespace
} // namespace nyvorn::cli
