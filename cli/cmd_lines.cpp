// nyvorn lines IN... OUT: ruled lines removed from pages with NyLine32, one page or a whole batch,
// through the tool's page-file pipeline.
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

#include "cli/command.h"
#include "cli/line_settings.h"
#include "cli/page_command.h"
#include "cli/page_input.h"
#include "nyvorn/line.h"

namespace nyvorn::cli {
namespace {

struct LinesOptions {
    PageRunSettings run;
    InputSettings input;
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

bool linesPage(const LinesOptions& o, Page& page, PageOutcome& outcome, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    const std::string binarized = makeBilevel(page, o.input).text;
    PageReport report;
    if (!cleanPage(page, o.line.record(page.xDpi, page.yDpi), report, error)) return false;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d x %d, fragment pass erased %zu piece%s (%zu pixels), long-line pass erased %zu piece%s "
                  "(%zu pixels), %zu pixels changed, %.0f ms",
                  page.width, page.height, report.fragment.pieces, report.fragment.pieces == 1 ? "" : "s",
                  report.fragment.pixels, report.longLine.pieces, report.longLine.pieces == 1 ? "" : "s",
                  report.longLine.pixels, report.changed, ms);
    outcome.text = text;
    if (!binarized.empty()) outcome.text += "; binarized " + binarized;
    std::snprintf(text, sizeof text,
                  "\"fragment_pass\":{\"pieces\":%zu,\"pixels\":%zu},\"long_line_pass\":{\"pieces\":%zu,"
                  "\"pixels\":%zu},\"changed\":%zu,\"ms\":%.3f",
                  report.fragment.pieces, report.fragment.pixels, report.longLine.pieces,
                  report.longLine.pixels, report.changed, ms);
    outcome.json = text;
    return true;
}

const bool registered =
    registerCommand("lines", "Remove ruled lines from pages (NyLine32)", [](CLI::App& app) {
        auto o = std::make_shared<LinesOptions>();
        addPageRunOptions(app, o->run);
        addInputOptions(app, o->input);
        addLineOptions(app, o->line);
        return [o] {
            o->run.reading = o->input.decoding();
            return runPages("lines", o->run,
                            [o](Page& page, const PageContext&, PageOutcome& outcome, std::string& error) {
                                return linesPage(*o, page, outcome, error);
                            });
        };
    });

} // namespace
} // namespace nyvorn::cli
