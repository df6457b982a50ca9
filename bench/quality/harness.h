// The page-quality harness: truth pages of every chosen kind, resolution and angle, each stage of
// ours and of Leptonica run on them, every result scored; then tables and JSON.
//
// Which frame each score is taken in: pixel damage (text lost, components destroyed, rules and
// specks left, pixels added) is scored where the truth is in the output's frame: on every page for
// the stages that move no pixel (despeckle, lines), on pages generated level for the others;
// skew is scored by angle error (the measure against the known angle) and, for the straightened
// outputs of deskew and of the whole clean, by their residual skew measured with the independent
// check (skew_check.h), on every page including the level ones (a level page must stay level).
#pragma once

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/quality/scores.h"
#include "bench/quality/truth_page.h"

namespace ny::quality {

struct HarnessOptions {
    std::vector<std::string> stages = {"skew", "despeckle", "deskew", "lines", "clean"};
    std::vector<Kind> kinds;             // empty: all
    std::vector<Resolution> resolutions; // empty: all
    std::vector<double> angles = {-10, -6, -3.3, -1.2, -0.4, 0, 0.25, 0.8, 2.1, 4.6, 7.5, 10};
    int seeds = 1;
    int jobs = 4;
    double widthInches = 8.27, heightInches = 11.69;
    std::string nyvorn;        // the program, for the whole clean; empty: the clean rows are left out
    std::string work = "/tmp"; // where the clean's temporary files go
    bool progress = false;
    std::vector<double> speckSizes = {0.25}; // the despeckle stage's component mode, one row per size (mm)
    std::string pictures; // when set: each page and every output are written here as BMP files, to look at
};

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// One tool's result on one page. stage is "skew" (measurement only), "deskew", "despeckle",
// "lines" or "clean"; tool is "nyvorn", "Leptonica" or, for "skew", the measure's name.
struct PageResult {
    std::string stage, tool, kind, resolution;
    double degrees = 0; // the page's true angle
    uint32_t seed = 0;
    double ms = 0;
    double measured = none; // the measured angle, when the tool measures one
    double residual = none; // residual skew of its output by the independent check
    bool scored = false;    // pixel scores taken
    PixelScore pixels;
    std::string error;
};

std::vector<PageResult> runHarness(const HarnessOptions& options);

// Sums over a set of results (one stage and tool).
struct Summary {
    int pages = 0, failed = 0, missed = 0;               // missed: measures that found no angle
    double worstError = 0, sumError = 0, worstLevel = 0; // measure error; |measured| on level pages
    int errors = 0;
    double worstResidual = 0, sumResidual = 0;
    int residuals = 0;
    double ms = 0;
    PixelScore pixels;
    int scored = 0;
    void add(const PageResult& r);
};

void printTables(const std::vector<PageResult>& results, std::FILE* out);
bool writeJson(const std::vector<PageResult>& results, const std::string& path);

} // namespace ny::quality
