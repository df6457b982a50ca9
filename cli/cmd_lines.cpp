// nyvorn lines IN... OUT: ruled lines removed from pages with NyLine32, one page or a whole batch.
//
// Every field of LineParams has an option. Pages that are not 1-bit are made 1-bit first
// (--binarize). For each page the tool reports how many pieces each pass erased (connected
// groups of erased pixels, the host's view of the module's line objects) and how many pixels
// changed. To tell the passes apart it runs them as two calls, the fragment pass and then the
// long-line pass on its result, which is what one call with both passes does.
#include <bit>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/line_settings.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "nyvorn/line.h"

namespace nyvorn::cli {
namespace {

struct LinesOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string outputExtension;
    bool recursive = false;
    InputSettings input;
    BatchOptions batch;
    LineSettings line; // every field of the record: the options `nyvorn clean` shares
};

// The passes a call with this record runs (a record too short to hold Passes runs the long-line pass).
uint32_t passesOf(const LineParams& p) {
    return p.Length >= offsetof(LineParams, Passes) + sizeof p.Passes ? p.Passes & 3 : NY_LINE_LONG_LINE_PASS;
}

// Pixels set in `a` and clear in `b` (ink that became paper), counted and grouped into 8-connected
// pieces with a union-find over the runs of each row.
struct Erased {
    std::size_t pixels = 0, pieces = 0;
};

Erased erasedBetween(const Page& a, const Page& b) {
    struct Run {
        int start, end; // [start, end)
        std::size_t label;
    };
    std::vector<std::size_t> parent;
    auto find = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    Erased result;
    std::vector<Run> previous, current;
    for (int y = 0; y < a.height; ++y) {
        current.clear();
        const uint8_t *ra = a.row(y), *rb = b.row(y);
        for (int x = 0; x < a.width;) {
            const int byte = x / 8;
            if ((ra[byte] & ~rb[byte]) == 0 && x % 8 == 0) {
                x += 8;
                continue;
            }
            const bool on = (ra[byte] & ~rb[byte]) >> (7 - x % 8) & 1;
            if (!on) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < a.width && ((ra[x / 8] & ~rb[x / 8]) >> (7 - x % 8) & 1)) ++x;
            current.push_back({start, x, parent.size()});
            parent.push_back(parent.size());
            result.pixels += std::size_t(x - start);
        }
        // Runs of consecutive rows touch when they overlap or meet at a corner.
        std::size_t j = 0;
        for (Run& run : current) {
            while (j < previous.size() && previous[j].end < run.start) ++j;
            for (std::size_t k = j; k < previous.size() && previous[k].start <= run.end; ++k)
                parent[find(previous[k].label)] = find(run.label);
        }
        std::swap(previous, current);
    }
    for (std::size_t i = 0; i < parent.size(); ++i) result.pieces += find(i) == i;
    return result;
}

// One call of NyLine32 on the page with `passes` (or the record's own when it is too short).
bool removeLines(Page& page, LineParams params, uint32_t passes, std::string& error) {
    params.Passes = passes;
    ImageDescriptor d = page.descriptor();
    const uint16_t status = NyLine32(&d, &params);
    if (status != 0) {
        error = "NyLine32 status " + std::to_string(status) + " (" + statusMeaning("NyLine32", status) + ")";
        return false;
    }
    return true;
}

struct PageReport {
    Erased fragment, longLine;
    std::size_t changed = 0;
};

bool cleanPage(Page& page, const LineParams& params, PageReport& report, std::string& error) {
    const uint32_t passes = passesOf(params);
    const Page original = page;
    Page before = page;
    if (passes & NY_LINE_FRAGMENT_PASS) {
        if (!removeLines(page, params, NY_LINE_FRAGMENT_PASS, error)) return false;
        report.fragment = erasedBetween(before, page);
        before = page;
    }
    if (passes & NY_LINE_LONG_LINE_PASS) {
        if (!removeLines(page, params, NY_LINE_LONG_LINE_PASS, error)) return false;
        report.longLine = erasedBetween(before, page);
    }
    if (passes == 0 && !removeLines(page, params, 0, error)) return false;
    report.changed = comparePages(original, page).changed();
    return true;
}

bool linesJob(const LinesOptions& o, const Job& job, std::string& summary, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    PageReport total;
    int width = 0, height = 0;
    std::string binarized;
    const int pages = transformPages(
        job,
        [&](Page& page, std::string& err) {
            binarized = makeBilevel(page, o.input).text;
            PageReport report;
            if (!cleanPage(page, o.line.record(page.xDpi, page.yDpi), report, err)) return false;
            total.fragment.pieces += report.fragment.pieces, total.fragment.pixels += report.fragment.pixels;
            total.longLine.pieces += report.longLine.pieces, total.longLine.pixels += report.longLine.pixels;
            total.changed += report.changed;
            width = page.width, height = page.height;
            return true;
        },
        error, o.input.decoding());
    if (pages < 0) return false;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s -> %s: %d page%s (%d x %d), fragment pass erased %zu piece%s (%zu pixels), long-line "
                  "pass erased %zu piece%s (%zu pixels), %zu pixels changed, %.0f ms",
                  job.input.c_str(), job.output.c_str(), pages, pages == 1 ? "" : "s", width, height,
                  total.fragment.pieces, total.fragment.pieces == 1 ? "" : "s", total.fragment.pixels,
                  total.longLine.pieces, total.longLine.pieces == 1 ? "" : "s", total.longLine.pixels,
                  total.changed, ms);
    summary = text;
    if (!binarized.empty()) summary += "; binarized " + binarized;
    return true;
}

const bool registered =
    registerCommand("lines", "Remove ruled lines from pages (NyLine32)", [](CLI::App& app) {
        auto o = std::make_shared<LinesOptions>();
        app.add_option(
               "paths", o->inputs,
               "Page files (.bmp, .tif, .png) or, with --recursive, folders; last the output file, or the "
               "output folder for several inputs")
            ->required()
            ->expected(2, -1);
        app.add_flag("-r,--recursive", o->recursive, "Clean every page file in the input folders");
        app.add_option("--format", o->outputExtension, "Output extension for a batch (.bmp, .tif, .png)");
        app.add_option("-j,--jobs", o->batch.jobs, "Worker threads (0: every core)");
        app.add_flag("-f,--force", o->batch.force, "Replace outputs that exist");
        app.add_flag("-q,--quiet", o->batch.quiet, "No progress and no per-page lines");
        addInputOptions(app, o->input);
        addLineOptions(app, o->line);
        return [o] {
            o->output = o->inputs.back();
            o->inputs.pop_back();
            std::vector<Job> jobs;
            std::string error;
            if (!planJobs(o->inputs, o->output, o->recursive, o->outputExtension, jobs, error)) {
                std::fprintf(stderr, "nyvorn: lines: %s\n", error.c_str());
                return ExitUsage;
            }
            const BatchResult result =
                runBatch(jobs, o->batch, [o](const Job& job, std::string& summary, std::string& error) {
                    return linesJob(*o, job, summary, error);
                });
            return result.failed || result.interrupted ? ExitFailed : ExitOk;
        };
    });

} // namespace
} // namespace nyvorn::cli
