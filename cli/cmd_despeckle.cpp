// nyvorn despeckle IN... OUT: specks removed, pinholes filled and border margins cleared with
// NyDspk32, page by page; each page is made 1-bit first (grey and colour pages by --binarize).
#include <cstdio>
#include <memory>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/despeckle_settings.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "nyvorn/despeckle.h"

namespace nyvorn::cli {
namespace {

struct DespeckleOptions {
    std::vector<std::string> files; // the inputs, then the output
    DespeckleSettings speck;        // mode and margins: the options `nyvorn clean` shares
    InputSettings input;
    bool recursive = false;
    BatchOptions batch;
};

bool despecklePage(const Job& job, const DespeckleOptions& o, std::string& summary, std::string& error) {
    uint64_t changed = 0;
    std::string binarized;
    const int pages = transformPages(
        job,
        [&](Page& page, std::string& err) {
            binarized = makeBilevel(page, o.input).text;
            const Page before = page;
            DespeckleParams records[2];
            int count;
            despeckleRecordsFor(o.speck, page.xDpi, page.yDpi, records, count);
            for (int i = 0; i < count; ++i) {
                ImageDescriptor image = page.descriptor();
                const uint16_t status = NyDspk32(&image, &records[i]);
                if (status != 0) {
                    err = "NyDspk32 status " + std::to_string(status) + " (" +
                          statusMeaning("NyDspk32", status) + ")";
                    return false;
                }
            }
            changed += comparePages(before, page).changed();
            return true;
        },
        error, o.input.decoding());
    if (pages < 0) return false;
    summary = job.input + ": " + (binarized.empty() ? "" : "binarized " + binarized + "; ") +
              std::to_string(changed) + " pixel" + (changed == 1 ? "" : "s") + " changed";
    if (pages != 1) summary += " on " + std::to_string(pages) + " pages";
    summary += " -> " + job.output;
    return true;
}

int runDespeckle(const DespeckleOptions& o) {
    std::vector<std::string> inputs(o.files.begin(), o.files.end() - 1);
    std::vector<Job> jobs;
    std::string error;
    if (!planJobs(inputs, o.files.back(), o.recursive, "", jobs, error)) {
        std::fprintf(stderr, "nyvorn: despeckle: %s\n", error.c_str());
        return ExitUsage;
    }
    const BatchResult result =
        runBatch(jobs, o.batch, [&](const Job& job, std::string& summary, std::string& err) {
            return despecklePage(job, o, summary, err);
        });
    return result.failed || result.interrupted ? ExitFailed : ExitOk;
}

const bool registered =
    registerCommand("despeckle", "Remove specks, fill pinholes and clear border margins", [](CLI::App& app) {
        auto o = std::make_shared<DespeckleOptions>();
        app.add_option("files", o->files,
                       "Input pages (files or, with --recursive, folders), then the output")
            ->required()
            ->expected(2, -1);
        addDespeckleOptions(app, o->speck);
        addInputOptions(app, o->input);
        app.add_flag("-r,--recursive", o->recursive, "Clean the pages in input folders and their subfolders");
        app.add_option("-j,--jobs", o->batch.jobs, "Pages cleaned at once (0: one per core)");
        app.add_flag("-f,--force", o->batch.force, "Overwrite outputs that exist");
        app.add_flag("-q,--quiet", o->batch.quiet, "No progress and no line per page");
        return [o] { return runDespeckle(*o); };
    });

} // namespace
} // namespace nyvorn::cli
