// nyvorn clean IN... OUT: the whole clean-up of scanned pages in one command, one page or a whole
// batch. Each page is read, made 1-bit (grey and colour pages by --binarize), passed through
// the stages of the pipeline (cli/pipeline.h) and written in the format its output name says; the
// summary line of each page tells what every stage found and did and how long it took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "cli/pipeline.h"

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct CleanOptions {
    std::vector<std::string> files; // the inputs, then the output
    std::string output;
    std::string outputExtension;
    bool recursive = false;
    InputSettings input;
    uint32_t dpi = 0; // assumed when a file gives no resolution
    bool dryRun = false;
    bool json = false;
    std::string debugDir;
    std::optional<std::string> stageList;
    SinkOptions sinkOptions;
    std::string tiffCompression = "g4", tiffPhotometric = "min-is-white";
    BatchOptions batch;
    CleanSettings stages;
    std::vector<int> firstCounter; // per job: the counter of its first page
    std::mutex stdoutLock;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Where the debug pictures of one page go: the output's name below the debug folder, with the
// page's number (in multi-page files) and the stage's name.
std::string debugPath(const CleanOptions& o, const Job& job, int page, int pages, const std::string& stage) {
    std::error_code ec;
    fs::path rel = fs::path(job.output).filename();
    if (fs::is_directory(o.output, ec)) {
        const fs::path r = fs::relative(job.output, o.output, ec);
        if (!ec && !r.empty()) rel = r;
    }
    std::string name = rel.stem().string();
    if (pages > 1) name += "-p" + std::to_string(page + 1);
    return (fs::path(o.debugDir) / rel.parent_path() / (name + "-" + stage + ".png")).string();
}

bool writeDebugPicture(const std::string& path, const Page& picture, std::string& error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    auto sink = PageSink::create(path, FileFormat::Png, error);
    return sink && sink->write(picture, error) && sink->close(error);
}

bool cleanJob(CleanOptions& o, const Job& job, std::string& summary, std::string& error) {
    const bool writes = !o.dryRun && !o.stages.detectOnly;
    const auto format = formatOfPath(job.output);
    if (!format && writes) {
        error = job.output + ": not a .bmp, .tif or .png name; choose one of those extensions";
        return false;
    }
    const auto readStart = Clock::now();
    auto source = PageSource::open(job.input, error, o.input.decoding());
    if (!source) return false;
    std::optional<PendingFile> pending;
    std::unique_ptr<PageSink> sink;
    if (writes) {
        if (!makeOutputFolder(job.output, error)) return false;
        pending.emplace(job.output);
        sink = PageSink::create(pending->path(), *format, error, o.sinkOptions);
        if (!sink) return false;
    }
    const int pages = countPages(job.input);
    if (writes && pages > 1 && *format != FileFormat::Tiff) {
        error = "the file holds " + std::to_string(pages) + " pages and a " + formatName(*format) +
                " file holds one: write it as .tif, or split it first";
        return false;
    }
    Page page;
    int index = 0;
    double readMs = msSince(readStart);
    std::vector<std::string> lines;
    for (;; ++index) {
        const auto start = Clock::now();
        if (!source->next(page, error)) break;
        if (page.xDpi == 0 && o.dpi) page.xDpi = page.yDpi = o.dpi;
        const Binarization binarized = makeBilevel(page, o.input);
        Page& bilevel = page;
        readMs += msSince(start);
        const int32_t counter =
            o.firstCounter.empty() ? 0 : o.stages.counterStart + o.firstCounter[job.index] + index;
        PageReport report;
        report.binarized = binarized.text, report.binarizedJson = binarized.json;
        if (!cleanPage(bilevel, o.stages, counter, !o.debugDir.empty(), report, error)) {
            error = "page " + std::to_string(index + 1) + ": " + error;
            return false;
        }
        for (const StageReport& s : report.stages)
            if (s.removedPicture.width &&
                !writeDebugPicture(debugPath(o, job, index, pages, s.name), s.removedPicture, error))
                return false;
        const auto writeStart = Clock::now();
        if (sink && !sink->write(bilevel, error)) return false;
        const double writeMs = msSince(writeStart);
        char times[96];
        std::snprintf(times, sizeof times, "; read %.1f ms, write %.1f ms", readMs, writeMs);
        readMs = 0;
        std::string where = job.input;
        if (pages > 1 || index > 0) where += " page " + std::to_string(index + 1);
        lines.push_back(where + (writes ? " -> " + job.output : std::string(" (nothing written)")) + ": " +
                        describe(report) + (writes ? times : ""));
        if (o.json) {
            const std::string line = describeJson(report, job.input, writes ? job.output : "", index + 1);
            std::lock_guard lock(o.stdoutLock);
            std::printf("%s\n", line.c_str());
        }
    }
    if (!error.empty()) return false;
    if (index == 0) {
        error = "the file holds no page";
        return false;
    }
    if (sink && (!sink->close(error) || !pending->commit(error))) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) summary += (i ? "\n" : "") + lines[i];
    return true;
}

int runClean(CleanOptions& o) {
    o.output = o.files.back();
    std::vector<std::string> inputs(o.files.begin(), o.files.end() - 1);
    if (!o.outputExtension.empty() && o.outputExtension[0] != '.')
        o.outputExtension = "." + o.outputExtension;
    if (!o.outputExtension.empty() && !formatOfPath("x" + o.outputExtension)) {
        std::fprintf(stderr, "nyvorn: clean: --format %s names no format; use bmp, tif or png\n",
                     o.outputExtension.c_str());
        return ExitUsage;
    }
    std::vector<Job> jobs;
    std::string error;
    if (!planJobs(inputs, o.output, o.recursive, o.outputExtension, jobs, error)) {
        std::fprintf(stderr, "nyvorn: clean: %s\n", error.c_str());
        return ExitUsage;
    }
    if (o.dryRun || o.stages.detectOnly) o.batch.force = true; // nothing is written, nothing is replaced
    if (o.stages.counterOn) {
        // Counters follow the input order whatever the number of jobs: each file's first number
        // comes from the pages of the files before it.
        o.firstCounter.resize(jobs.size());
        int next = 0;
        for (const Job& job : jobs) {
            o.firstCounter[job.index] = next;
            next += std::max(1, countPages(job.input));
        }
        o.stages.stampOn = true;
    }
    const BatchResult result =
        runBatch(jobs, o.batch, [&o](const Job& job, std::string& summary, std::string& e) {
            return cleanJob(o, job, summary, e);
        });
    return result.failed || result.interrupted ? ExitFailed : ExitOk;
}

const bool registered = registerCommand(
    "clean", "Clean pages in one step: margins, specks, skew, ruled lines, stamp", [](CLI::App& app) {
        auto o = std::make_shared<CleanOptions>();
        app.add_option(
               "files", o->files,
               "Page files (BMP, TIFF, PNG, JPEG, PNM) or, with --recursive, folders; last the output file "
               "(.bmp, .tif, .png), "
               "or the output folder for several inputs (its names mirror the inputs')")
            ->required()
            ->expected(2, -1);
        app.add_flag("-r,--recursive", o->recursive, "Clean every page file in the input folders");
        app.add_option("--format", o->outputExtension, "Output format of a batch: bmp, tif or png");
        app.add_option("-j,--jobs", o->batch.jobs, "Pages cleaned at once (0: one per core)")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_flag("-f,--force", o->batch.force, "Replace outputs that exist");
        app.add_flag("-q,--quiet", o->batch.quiet, "No progress and no line per page");
        addInputOptions(app, o->input);
        app.add_option("--dpi", o->dpi, "Resolution to assume for files that give none (kept in the output)")
            ->check(CLI::Range(1u, 100000u));
        auto* dry = app.add_flag("-n,--dry-run", o->dryRun, "Run every stage but write no file");
        auto* detect = app.add_flag("--detect-only", o->stages.detectOnly,
                                    "Only measure (the skew); change nothing and write no file");
        app.add_flag("--json", o->json, "One JSON object per page on standard output");
        app.add_option("--debug-dir", o->debugDir,
                       "Write, per page, a PNG picture of what each stage removed (specks, borders, lines)");
        app.add_option("--tiff-compression", o->tiffCompression,
                       "1-bit TIFF output: g4 (CCITT group 4) or none")
            ->check(CLI::IsMember({"g4", "none"}))
            ->capture_default_str();
        app.add_option("--tiff-photometric", o->tiffPhotometric,
                       "1-bit TIFF output: min-is-white or min-is-black (the pixels are the same)")
            ->check(CLI::IsMember({"min-is-white", "min-is-black"}))
            ->capture_default_str();
        app.add_option("--stages", o->stageList,
                       "The stages to run, with commas between (default: all; none only converts the file)");
        dry->excludes(detect);
        addCleanStageOptions(app, o->stages);
        app.footer("Stages in this build: " + availableStages() +
                   ". Angles are positive when the page is turned clockwise.");
        return [o] {
            o->sinkOptions.tiffUncompressed = o->tiffCompression == "none";
            o->sinkOptions.tiffMinIsBlack = o->tiffPhotometric == "min-is-black";
            std::string error;
            if (o->stageList && !selectStages(*o->stageList, o->stages, error)) {
                std::fprintf(stderr, "nyvorn: clean: %s\n", error.c_str());
                return ExitUsage;
            }
#if NYVORN_HAS_NYSTMP32
            o->stages.stampOn = !o->stages.stamp.text.empty() || o->stages.counterOn;
#endif
#if NYVORN_HAS_NYSKEW32
            if (o->stages.detectOnly && !o->stages.deskew) {
                std::fprintf(stderr,
                             "nyvorn: clean: --detect-only with --no-deskew measures nothing; drop one\n");
                return ExitUsage;
            }
            if (o->stages.skew.angle && o->stages.detectOnly) {
                std::fprintf(stderr,
                             "nyvorn: clean: --angle gives the skew, --detect-only measures it; drop one\n");
                return ExitUsage;
            }
            if (o->stages.skew.minAngle > o->stages.skew.maxAngle) {
                std::fprintf(
                    stderr,
                    "nyvorn: clean: --min-angle is above --max-angle; no page would be straightened\n");
                return ExitUsage;
            }
#endif
            return runClean(*o);
        };
    });

} // namespace
} // namespace nyvorn::cli
