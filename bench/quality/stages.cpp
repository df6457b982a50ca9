// Ours runs cleanPage() of the command-line tool, the code `nyvorn clean` runs, with the settings
// of a default command line; only the stage asked for is selected. Leptonica gets each page as a
// PIX made before its clock starts, as ours gets its page in memory.
#include "bench/quality/stages.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/pix.h"
#include "cli/page_files.h"
#include "cli/pipeline.h"

namespace ny::quality {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Leptonica's angles are the turn that straightens the page, in pixels.
double fromLeptonica(double angle, const TruthPage& t) {
    return physicalDegrees(-angle, t.options.xDpi, t.options.yDpi);
}

PIX* leptonicaSpecks(PIX* pix, const TruthPage& t) {
    const int w = std::max(1, int(std::lround(t.options.xDpi / 100.0)));
    const int h = std::max(1, int(std::lround(t.options.yDpi / 100.0)));
    return pixSelectBySize(pix, w, h, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr);
}

PIX* leptonicaRules(PIX* pix, const TruthPage& t) {
    const int h = std::max(3, int(std::lround(t.options.xDpi / 2.0)));
    const int v = std::max(3, int(std::lround(t.options.yDpi / 2.0)));
    PIX* across = pixOpenCompBrickDwa(nullptr, pix, h, 1);
    PIX* down = pixOpenCompBrickDwa(nullptr, pix, 1, v);
    PIX* out = pixSubtract(nullptr, pix, across);
    pixSubtract(out, out, down);
    pixDestroy(&across), pixDestroy(&down);
    return out;
}

// Runs `step` on the page as a PIX and takes its result back.
template <class Step>
StageRun leptonica(const TruthPage& t, Step step) {
    StageRun run;
    PIX* pix = bench::pixOf(t.page);
    pixSetResolution(pix, t.options.xDpi, t.options.yDpi);
    const auto start = Clock::now();
    PIX* out = step(pix);
    run.ms = msSince(start);
    if (!out) {
        run.error = "Leptonica failed";
        run.bits = t.page.bits;
    } else {
        run.bits = bench::bitsOf(out, t.page.stride);
    }
    pixDestroy(&out), pixDestroy(&pix);
    return run;
}

double measureOurs(const TruthPage& t, int method, double& ms) {
    SkewParams p = nyvorn::cli::skewRecord(nyvorn::cli::SkewSettings{});
    p.Operations = NY_SKEW_DETECT;
    p.Method = uint8_t(method);
    std::vector<uint8_t> bits = t.page.bits;
    ImageDescriptor d = describeTruth(t, bits.data());
    const auto start = Clock::now();
    const uint16_t status = NySkew32(&d, &p);
    ms = msSince(start);
    if (status != 0 || p.SkewDy <= 0 || std::abs(p.SkewDx) > p.SkewDy)
        return std::numeric_limits<double>::quiet_NaN();
    return nyvorn::cli::skewDegrees(p.SkewDx, p.SkewDy, uint32_t(t.options.xDpi), uint32_t(t.options.yDpi));
}

double measureLeptonica(const TruthPage& t, int sweep, double& ms) {
    PIX* pix = bench::pixOf(t.page);
    l_float32 angle = 0, conf = 0;
    const auto start = Clock::now();
    const l_ok failed = sweep ? pixFindSkewSweepAndSearch(pix, &angle, &conf, 4, 2, 10.5f, 1.0f, 0.01f)
                              : pixFindSkew(pix, &angle, &conf);
    ms = msSince(start);
    pixDestroy(&pix);
    // Below this confidence Leptonica itself does not trust the angle (pixDeskew leaves the page).
    if (failed || conf < 3.0f) return std::numeric_limits<double>::quiet_NaN();
    return fromLeptonica(angle, t);
}

} // namespace

nyvorn::cli::Page cliPage(const TruthPage& t, const std::vector<uint8_t>& bits) {
    nyvorn::cli::Page p;
    p.width = t.page.width, p.height = t.page.height, p.stride = t.page.stride, p.bitsPerPixel = 1;
    p.xDpi = uint32_t(t.options.xDpi), p.yDpi = uint32_t(t.options.yDpi);
    p.pixels = bits;
    return p;
}

int defaultSpeckPixels(const TruthPage& t) {
    return nyvorn::cli::speckSizePixels(nyvorn::cli::DespeckleSettings{}, uint32_t(t.options.xDpi));
}

namespace {

StageRun oursWith(const TruthPage& t, const std::string& stage, const nyvorn::cli::CleanSettings& defaults) {
    StageRun run;
    nyvorn::cli::CleanSettings settings = defaults;
    nyvorn::cli::selectStages(stage, settings, run.error);
    nyvorn::cli::Page page = cliPage(t, t.page.bits);
    nyvorn::cli::PageReport report;
    if (run.error.empty() && !nyvorn::cli::cleanPage(page, settings, 1, false, report, run.error))
        page.pixels = t.page.bits;
    for (const auto& s : report.stages) run.ms += s.ms;
    if (report.measured) run.degrees = report.skewDegrees;
    run.bits = std::move(page.pixels);
    return run;
}

} // namespace

StageRun oursStage(const TruthPage& t, const std::string& stage) {
    return oursWith(t, stage, nyvorn::cli::CleanSettings{});
}

StageRun oursComponents(const TruthPage& t, const std::string& mode, double speckMm) {
    nyvorn::cli::CleanSettings settings;
    settings.speck.mode = mode;
    settings.speck.speckSizeMm = speckMm;
    return oursWith(t, "despeckle", settings);
}

StageRun cleanWithProgram(const nyvorn::cli::Page& input, const std::string& nyvorn, const std::string& work,
                          const std::string& arguments) {
    StageRun run;
    run.bits = input.pixels;
    const std::string in = work + ".in.tif", out = work + ".out.tif";
    {
        auto sink = nyvorn::cli::PageSink::create(in, nyvorn::cli::FileFormat::Tiff, run.error);
        if (!sink || !sink->write(input, run.error) || !sink->close(run.error)) return run;
    }
    const std::string command =
        "'" + nyvorn + "' clean --json --force --jobs 1 " + arguments + " '" + in + "' '" + out + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string json;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) json += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    if (status != 0) {
        run.error = "nyvorn clean failed: " + json;
        std::remove(in.c_str());
        return run;
    }
    // The stages' own times, as the program reports them (reading and writing the file left out).
    for (std::size_t at = 0; (at = json.find("\"ms\":", at)) != std::string::npos; at += 5)
        run.ms += std::atof(json.c_str() + at + 5);
    const std::size_t skew = json.find("\"skew_degrees\":");
    if (skew != std::string::npos && json.compare(skew + 15, 4, "null") != 0)
        run.degrees = std::atof(json.c_str() + skew + 15);
    auto source = nyvorn::cli::PageSource::open(out, run.error);
    nyvorn::cli::Page page;
    if (source && source->next(page, run.error) && page.width == input.width && page.height == input.height)
        run.bits = std::move(page.pixels);
    else if (run.error.empty())
        run.error = "nyvorn clean wrote another page size";
    std::remove(in.c_str()), std::remove(out.c_str());
    return run;
}

StageRun oursClean(const TruthPage& t, const std::string& nyvorn, const std::string& work) {
    return cleanWithProgram(cliPage(t, t.page.bits), nyvorn, work, "");
}

StageRun leptonicaDespeckle(const TruthPage& t) {
    return leptonica(t, [&](PIX* pix) { return leptonicaSpecks(pix, t); });
}

StageRun leptonicaLines(const TruthPage& t) {
    return leptonica(t, [&](PIX* pix) { return leptonicaRules(pix, t); });
}

StageRun leptonicaDeskew(const TruthPage& t) {
    return leptonica(t, [](PIX* pix) { return pixDeskew(pix, 0); });
}

StageRun leptonicaClean(const TruthPage& t) {
    return leptonica(t, [&](PIX* pix) {
        PIX* clean = leptonicaSpecks(pix, t);
        PIX* level = pixDeskew(clean, 0);
        PIX* out = leptonicaRules(level, t);
        pixDestroy(&clean), pixDestroy(&level);
        return out;
    });
}

const std::vector<SkewMeasure>& skewMeasures() {
    static const std::vector<SkewMeasure> measures = {
        {"nyvorn lines", measureOurs, NY_SKEW_METHOD_LINES},
        {"nyvorn margin", measureOurs, NY_SKEW_METHOD_MARGIN},
#ifdef NY_SKEW_METHOD_PROJECTION
        {"nyvorn projection", measureOurs, NY_SKEW_METHOD_PROJECTION},
#endif
        {"pixFindSkew", measureLeptonica, 0},
        {"pixFindSkewSweepAndSearch", measureLeptonica, 1},
    };
    return measures;
}

} // namespace ny::quality
