// nyvorn despeckle IN... OUT: specks removed, pinholes filled and border margins cleared with
// NyDspk32, page by page; each page is made 1-bit first (grey and colour pages by a threshold).
#include <bit>
#include <cstdio>
#include <memory>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/page_files.h"
#include "nyvorn/despeckle.h"

namespace nyvorn::cli {
namespace {

struct DespeckleOptions {
    std::vector<std::string> files; // the inputs, then the output
    std::string mode = "1";
    uint32_t top = 0, left = 0, right = 0, bottom = 0;
    std::string units = "px";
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

DespeckleParams makeRecord(const DespeckleOptions& o) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = o.mode == "off" ? 0 : 1;
    record.SpeckMode = o.mode == "off" ? 1 : uint8_t(o.mode[0] - '0');
    record.Top = o.top, record.Left = o.left, record.Right = o.right, record.Bottom = o.bottom;
    record.Crop = (o.top | o.left | o.right | o.bottom) != 0;
    record.Units = o.units == "mm"      ? NY_DSPK_MILLIMETRES
                   : o.units == "in100" ? NY_DSPK_HUNDREDTHS_INCH
                                        : NY_DSPK_PIXELS;
    return record;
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
    const DespeckleParams record = makeRecord(o);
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
        app.add_option("--mode", o->mode,
                       "Speck filter: 0 (5x5), 1 (5x5 and pinholes), 2 (3x3), 3 (3x3 and pinholes), "
                       "4 and 5 (as 1 and 3, rows below ink in full), or off")
            ->check(CLI::IsMember({"0", "1", "2", "3", "4", "5", "off"}))
            ->capture_default_str();
        app.add_option("--top", o->top, "Margin to clear at the top");
        app.add_option("--left", o->left, "Margin to clear at the left");
        app.add_option("--right", o->right, "Margin to clear at the right");
        app.add_option("--bottom", o->bottom, "Margin to clear at the bottom");
        app.add_option("--units", o->units, "Unit of the margins: px, in100 (hundredths of an inch) or mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}))
            ->capture_default_str();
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
