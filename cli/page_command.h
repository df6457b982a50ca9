// The page-file pipeline under every subcommand that turns page files into page files: the inputs
// (files, folders with --recursive, `-` for standard input), the outputs (a file, a folder that
// mirrors the inputs, one multi-page file that joins every input, a name pattern with one file per
// page, `-` for standard output), the safety rules (--force, a temporary name renamed when whole,
// nothing left of an output that failed), --dry-run, pages of one file in parallel with their order
// kept, progress by pages, one line and one JSON record per page, a summary, and the exit code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/batch.h"
#include "cli/page.h"
#include "cli/page_files.h"
#include "decode/picture.h"

namespace nyvorn::cli {

struct PageRunSettings {
    std::vector<std::string> files; // the inputs, then the output
    bool recursive = false;
    std::string format; // --format: the outputs' extension in a batch or on standard output
    BatchOptions batch;
    bool dryRun = false;
    bool json = false;
    bool hasOutput = true; // the last of `files` names the output
    bool writes = true;    // false for measuring runs (--detect-only): no output at all
    uint32_t dpi = 0;      // given to pages whose file names no resolution
    SinkOptions sink;
    std::string tiffCompression = "g4", tiffPhotometric = "min-is-white";
    decode::DecodeOptions reading; // keepGroup4: only where the pages are written as group 4
    bool ordinals = false; // number pages across the batch, in input order (counters)
    // --pages: only these pages of each input file, from 1 ("3-10", "7", "5-"; empty: all). The
    // records and the page numbers a step sees stay the file's own.
    std::string pages;
    int firstPage = 1, lastPage = 0; // --pages read by runPages; lastPage 0: to the file's end
    // The pages' lines are the command's result (info, read): on standard output in page order, and
    // the files are only read (no output, no --format, --force, --dry-run or TIFF options).
    bool reports = false;
    // A command's own exit code from the batch's, decided when every page is done (read: 3 when no
    // page held a symbol); the summary record carries it.
    std::function<int(int)> exitCode;
    // Makes each output's sink instead of PageSink::create: for outputs written from what a step
    // left with the page (Page::sinkData) rather than from its pixels alone.
    std::function<std::unique_ptr<PageSink>(const std::string& path, FileFormat format, std::string& error)>
        makeSink;
};

// The files (at least `fewestFiles`: 1 where a measuring run needs no output), -r, --format, -j,
// -f, -q, -n, --json, --dpi, --pages and the TIFF output options, the same in every subcommand; for
// a run that reports (settings.reports) the files, -r, -j, -q, --pages and --json.
void addPageRunOptions(CLI::App& app, PageRunSettings& settings, int fewestFiles = 2);

// Where a page stands while a step works on it.
struct PageContext {
    const Job* job;
    int page = 0;    // in its file, from 0 (with --pages too)
    int pages = 1;   // in its file (all of them, with --pages too)
    int ordinal = 0; // in the batch, in input order, from 0 (with settings.ordinals)
    bool writes = true;
    std::string input; // the input as the user named it ("-" for standard input)
};

// What a step says about its page: its summary line and its JSON fields (`"key":value` pairs with
// commas between, no braces).
struct PageOutcome {
    std::string text;
    std::string json;
};

// The work on one page. Called from several threads at once (other pages); false with `error` set
// when the page failed.
using PageStep =
    std::function<bool(Page& page, const PageContext& where, PageOutcome& outcome, std::string& error)>;

// Runs `step` over every page of the inputs and returns the exit code: 0 when every page was done
// (and written, unless nothing was to be), 1 when a page failed or was skipped or the run was
// interrupted, 2 for arguments that make no batch (said on standard error before any page is read).
int runPages(const std::string& command, PageRunSettings& settings, const PageStep& step);

} // namespace nyvorn::cli
