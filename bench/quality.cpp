// bench-libs: ny_quality
// bench_quality: the page-quality harness. Generates truth-layer pages of every content kind at
// every resolution and angle chosen, runs each cleaning stage of ours (the defaults of `nyvorn
// clean`) and Leptonica's equivalent on them in the same run, and prints per stage and for the
// whole clean: skew error, residual skew, text pixels lost (overall and away from rules), text
// components destroyed (per content class), rule pixels and specks left, pixels added, and time.
//
//   bench_quality                         the full table (all kinds, resolutions, default angles)
//   bench_quality --stages skew,deskew --kinds book,table --resolutions 150,fax --angles -10:10:0.25
//   bench_quality --json table.json       the same, also as JSON (every page and the sums)
//   bench_quality --scans [DIR]           the real scans: nyvorn deskew and pixDeskew, residuals
//   bench_quality --check                 the independent skew check against known angles
//   bench_quality --ocr                   what Tesseract reads on pages of real text, raw and after
//                                         nyvorn clean, unpaper and Leptonica (builds with OCR)
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "bench/quality/harness.h"
#if NYVORN_HAS_OCR
#include "bench/quality/ocr/ocr_measure.h"
#include "cli/ocr_reader.h"
using nyvorn::cli::limitReaderThreads;
#endif
#include "bench/quality/scans.h"
#include "bench/quality/skew_check.h"

namespace q = ny::quality;

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// "a,b,c" or "from:to:step".
std::vector<double> anglesOf(const std::string& text) {
    std::vector<double> angles;
    double from, to, step;
    char end;
    if (std::sscanf(text.c_str(), "%lf:%lf:%lf%c", &from, &to, &step, &end) == 3 && step > 0) {
        for (int i = 0; from + i * step <= to + 1e-9; ++i)
            angles.push_back(std::round((from + i * step) * 1e6) / 1e6);
        return angles;
    }
    for (const std::string& a : split(text)) angles.push_back(std::atof(a.c_str()));
    return angles;
}

// The check's error on pages of known angle, every kind, at each resolution.
int checkTable(const q::HarnessOptions& o) {
    std::printf("Independent skew check on truth pages: worst |error| in degrees (physical)\n| resolution |");
    const std::vector<double> angles = o.angles;
    for (int k = 0; k < q::kindCount; ++k) std::printf(" %s |", q::kindName(q::Kind(k)));
    std::printf(" worst |\n|---|");
    for (int k = 0; k <= q::kindCount; ++k) std::printf("---|");
    std::printf("\n");
    for (const q::Resolution& r : q::resolutions) {
        std::printf("| %s |", r.name);
        double worst = 0;
        for (int k = 0; k < q::kindCount; ++k) {
            double w = 0;
            for (double a : angles) {
                q::TruthOptions t;
                t.kind = q::Kind(k), t.xDpi = r.x, t.yDpi = r.y, t.degrees = a;
                const q::TruthPage page = q::makeTruthPage(t);
                const double m = q::checkSkew(page.page.bits.data(), page.page.width, page.page.height,
                                              page.page.stride, r.x, r.y);
                w = std::max(w, std::fabs(m - a));
            }
            std::printf(" %.4f |", w);
            worst = std::max(worst, w);
        }
        std::printf(" %.4f |\n", worst);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Page-quality harness: ours against Leptonica on truth-layer pages"};
    q::HarnessOptions o;
    std::string stages, kinds, resolutions, angles, json, scans;
    bool check = false;
    const std::filesystem::path self = std::filesystem::absolute(argv[0]).parent_path();
    o.nyvorn = (self / "nyvorn").string();
    app.add_option("--stages", stages, "skew,despeckle,deskew,lines,clean (default: all)");
    app.add_option("--kinds", kinds, "book,columns,sparse,table,form,music,magazine (default: all)");
    app.add_option("--resolutions", resolutions, "150,200,300,400,600,fax (default: all)");
    app.add_option("--angles", angles,
                   "Angles in degrees: a,b,c or from:to:step (default: -10 to 10, 12 angles)");
    app.add_option("--seeds", o.seeds, "Pages per kind, resolution and angle")->capture_default_str();
    app.add_option("-j,--jobs", o.jobs, "Pages worked on at once")->capture_default_str();
    app.add_option("--json", json, "Also write every result and the sums as JSON to this file");
    app.add_option("--nyvorn", o.nyvorn, "The nyvorn program (for the whole clean and the scans)")
        ->capture_default_str();
    app.add_option("--work", o.work, "Folder for temporary page files")->capture_default_str();
    app.add_option("--scans", scans, "Run the real scans of this folder instead (fixtures/scans)")
        ->expected(0, 1)
        ->default_str("../shared/fixtures/scans");
    std::string speckSizes;
    app.add_option("--speck-sizes", speckSizes,
                   "Speck sizes in mm for the despeckle stage's component rows (default 0.25)");
    app.add_option("--pictures", o.pictures, "Write each page, its rules and every stage's output here as BMP files");
    app.add_flag("--check", check, "Measure the independent skew check on truth pages instead");
#if NYVORN_HAS_OCR
    bool ocr = false;
    q::OcrOptions ocrOptions;
    std::string ocrKinds, ocrDpis, ocrTools;
    app.add_flag("--ocr", ocr,
                 "Measure what Tesseract reads on pages of real text, raw and after each cleaner");
    app.add_option("--ocr-kinds", ocrKinds, "plain,turned,ruled,speckled,grey (default: all)");
    app.add_option("--ocr-dpis", ocrDpis, "Resolutions of the OCR pages (default: 300,150)");
    app.add_option("--ocr-tools", ocrTools, "raw,nyvorn,unpaper,Leptonica (default: all)");
    app.add_option("--clean-args", ocrOptions.cleanArguments,
                   "Options for nyvorn clean in the OCR measure, such as \"--preset ocr\"");
#endif
    CLI11_PARSE(app, argc, argv);
#if NYVORN_HAS_OCR
    if (ocr) {
        limitReaderThreads();
        for (const std::string& k : split(ocrKinds)) {
            bool found = false;
            for (int i = 0; i < q::textKindCount; ++i)
                if (k == q::textKindName(q::TextKind(i)))
                    ocrOptions.kinds.push_back(q::TextKind(i)), found = true;
            if (!found) return std::fprintf(stderr, "bench_quality: no OCR page kind %s\n", k.c_str()), 2;
        }
        if (!ocrDpis.empty()) {
            ocrOptions.dpis.clear();
            for (const std::string& d : split(ocrDpis)) ocrOptions.dpis.push_back(std::atoi(d.c_str()));
        }
        if (!ocrTools.empty()) ocrOptions.tools = split(ocrTools);
        ocrOptions.seeds = o.seeds, ocrOptions.jobs = o.jobs, ocrOptions.work = o.work,
        ocrOptions.progress = true;
        ocrOptions.nyvorn = std::filesystem::exists(o.nyvorn) ? o.nyvorn : "";
        q::printOcrTables(q::runOcrMeasure(ocrOptions), stdout);
        return 0;
    }
#endif

    if (!stages.empty()) o.stages = split(stages);
    if (!speckSizes.empty()) {
        o.speckSizes.clear();
        for (const std::string& s : split(speckSizes)) o.speckSizes.push_back(std::atof(s.c_str()));
    }
    for (const std::string& k : split(kinds)) {
        bool found = false;
        for (int i = 0; i < q::kindCount; ++i)
            if (k == q::kindName(q::Kind(i))) o.kinds.push_back(q::Kind(i)), found = true;
        if (!found) return std::fprintf(stderr, "bench_quality: no content kind %s\n", k.c_str()), 2;
    }
    for (const std::string& r : split(resolutions)) {
        bool found = false;
        for (const q::Resolution& res : q::resolutions)
            if (r == res.name) o.resolutions.push_back(res), found = true;
        if (!found) return std::fprintf(stderr, "bench_quality: no resolution %s\n", r.c_str()), 2;
    }
    if (!angles.empty()) o.angles = anglesOf(angles);
    if (!std::filesystem::exists(o.nyvorn)) o.nyvorn.clear();

    if (check) return checkTable(o);
    if (app.count("--scans")) {
        if (scans.empty()) scans = "../shared/fixtures/scans";
        if (o.nyvorn.empty())
            return std::fprintf(stderr, "bench_quality: --scans needs the nyvorn program\n"), 2;
        q::printScans(q::runScans(scans, o.nyvorn, o.work), stdout);
        return 0;
    }
    if (o.nyvorn.empty())
        std::fprintf(stderr, "bench_quality: no nyvorn program: the whole clean is left out\n");
    o.progress = true;
    const auto results = q::runHarness(o);
    q::printTables(results, stdout);
    if (!json.empty() && !q::writeJson(results, json))
        return std::fprintf(stderr, "bench_quality: cannot write %s\n", json.c_str()), 1;
    return 0;
}
