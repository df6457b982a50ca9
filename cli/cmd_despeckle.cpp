// nyvorn despeckle IN... OUT: specks removed, pinholes filled and border margins cleared with
// NyDspk32, page by page; each page is made 1-bit first (grey and colour pages by a threshold).
#include <bit>
#include <cstdio>
#include <memory>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/despeckle_settings.h"
#include "cli/page_files.h"
#include "nyvorn/despeckle.h"

namespace nyvorn::cli {
namespace {

struct DespeckleOptions {
    std::vector<std::string> files; // the inputs, then the output
    DespeckleSettings speck;        // mode and margins: the options `nyvorn clean` shares
    int threshold = 128;
    bool recursive = false;
    BatchOptions batch;
};

// Pixels that differ between two 1-bit pages of one size, counting only the pixels of each row.
uint64_t changedPixels(const std::vector<uint8_t>& before, const Page& after) {
    uint64_t changed = 0;
    const int bytes = (after.width + 7) / 8;
    const uint8_t lastMask = after.width % 8 ? uint8_t(0xFF00 >> (after.width % 8)) : 0xFF;
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* a = before.data() + std::size_t(y) * after.stride;
        const uint8_t* b = after.row(y);
        for (int i = 0; i < bytes; ++i) {
            const uint8_t diff = uint8_t((a[i] ^ b[i]) & (i == bytes - 1 ? lastMask : 0xFF));
            changed += unsigned(std::popcount(diff));
        }
    }
    return changed;
}

bool despecklePage(const Job& job, const DespeckleOptions& o, std::string& summary, std::string& error) {
    const auto format = formatOfPath(job.output);
    if (!format) {
        error = job.output + ": not a .bmp, .tif or .png file";
        return false;
    }
    auto source = PageSource::open(job.input, error);
    if (!source) return false;
    PendingFile pending(job.output);
    auto sink = PageSink::create(pending.path(), *format, error);
    if (!sink) return false;
    const DespeckleParams record = despeckleRecord(o.speck);
    uint64_t changed = 0;
    int pages = 0;
    Page page;
    while (source->next(page, error)) {
        Page bilevel = threshold(page, o.threshold);
        const std::vector<uint8_t> before = bilevel.pixels;
        ImageDescriptor image = bilevel.descriptor();
        const uint16_t status = NyDspk32(&image, &record);
        if (status != 0) {
            error = job.input + ": NyDspk32 status " + std::to_string(status) + " (" +
                    statusMeaning("NyDspk32", status) + ")";
            return false;
        }
        changed += changedPixels(before, bilevel);
        if (!sink->write(bilevel, error)) return false;
        ++pages;
    }
    if (!error.empty() || !sink->close(error) || !pending.commit(error)) return false;
    summary = job.input + ": " + std::to_string(changed) + " pixel" + (changed == 1 ? "" : "s") + " changed";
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
        app.add_option("--threshold", o->threshold, "Grey and colour pages: levels below this become ink")
            ->check(CLI::Range(0, 256))
            ->capture_default_str();
        app.add_flag("-r,--recursive", o->recursive, "Clean the pages in input folders and their subfolders");
        app.add_option("-j,--jobs", o->batch.jobs, "Pages cleaned at once (0: one per core)");
        app.add_flag("-f,--force", o->batch.force, "Overwrite outputs that exist");
        app.add_flag("-q,--quiet", o->batch.quiet, "No progress and no line per page");
        return [o] { return runDespeckle(*o); };
    });

} // namespace
} // namespace nyvorn::cli
