/*
 * Runs a page-processing command over a set of input files: it registers the options, sorts the
 * files into output units and passes the pages it reads through a step supplied by the caller.
 * runPages() builds a Runner, whose run() first has plan() fill units_, then hands them to
 * runUnit(), with threads spread over the units or, for a single unit, over its pages. Inside
 * runUnit() pages are read and worked on in parallel, and a sequence number puts them back in
 * order for writing. The counters and both output streams are shared under outputLock_. Outputs
 * are built under temporary names and committed once their unit is whole.
 */
#include "cli/page_command.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/command.h"
#include "cli/pipeline.h"

#include <unistd.h>

namespace nyvorn::cli {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The range is stored as plain text here; plan() parses it with readPageRange() and turns a bad
// one into a usage error.
void addPagesOption(CLI::App& app, PageRunSettings& s) {
    app.add_option("--pages", s.pages,
                   "Only these pages of each input file: FIRST-LAST (from 1, both taken), FIRST- (to the "
                   "file's end) or N; the records keep the file's page numbers");
}

} // namespace

// The options are bound to the fields of `s`, so `s` has to outlive the parsing. `s.reports` must
// be set before the call, since it chooses between two option sets: a report takes inputs alone
// and returns early, any other command also gets the output, format and TIFF options.
void addPageRunOptions(CLI::App& app, PageRunSettings& s, int fewestFiles) {
    if (s.reports) {
        app.add_option("files", s.files,
                       "Page files (BMP, TIFF, PNG, JPEG, PNM; - for standard input) or, with --recursive, "
                       "folders")
            ->required()
            ->check(CLI::Validator(
                [](std::string& name) {
                    // CLI11 takes an empty string as "valid" and other text as the error message.
                    // The error_code overload makes a path that cannot be examined count as
                    // missing instead of throwing.
                    std::error_code ec;
                    return name == "-" || fs::exists(name, ec) ? std::string()
                                                               : name + ": no such file or folder";
                },
                "PATH"));
        app.add_flag("-r,--recursive", s.recursive,
                     "Take every page file in the input folders and their subfolders");
        app.add_option("-j,--jobs", s.batch.jobs,
                       "Pages read at once, the pages of one multi-page file too (0: one per core); the "
                       "results come in page order")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_flag("-q,--quiet", s.batch.quiet, "No progress (failures are still said)");
        app.add_flag("--json", s.json,
                     "One JSON record per input page and a summary record, on standard output");
        addPagesOption(app, s);
        return;
    }
    // Inputs and output share one positional list, and plan() later takes the output off its end.
    // `fewestFiles` is the least number of names accepted; the -1 sets no upper limit.
    app.add_option(
           "files", s.files,
           std::string("Page files (BMP, TIFF, PNG, JPEG, PNM; - for standard input) or, with --recursive, "
                       "folders; last the output: a file (.bmp, .tif, .png, .pdf), a folder whose names "
                       "mirror the inputs', a .tif or .pdf file that joins every page, a pattern such as "
                       "page-%03d.png (one file a page), or - for standard output (in --format)") +
               (fewestFiles < 2 ? "; no output with --detect-only" : ""))
        ->required()
        ->expected(fewestFiles, -1);
    app.add_flag("-r,--recursive", s.recursive,
                 "Take every page file in the input folders and their subfolders");
    app.add_option("--format", s.format,
                   "Output format of a batch's files or of standard output: bmp, tif, png or pdf");
    app.add_option("-j,--jobs", s.batch.jobs,
                   "Pages worked on at once, the pages of one multi-page file too (0: one per core)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_flag("-f,--force", s.batch.force, "Replace outputs that exist");
    app.add_flag("-q,--quiet", s.batch.quiet, "No progress and no line per page (failures are still said)");
    addPagesOption(app, s);
    app.add_flag("-n,--dry-run", s.dryRun, "Read and work on every page, report, and write no file");
    app.add_flag("--json", s.json, "One JSON record per input page and a summary record, on standard output");
    app.add_option("--dpi", s.dpi, "Resolution given to pages whose file names none (kept in the output)")
        ->check(CLI::Range(1u, 100000u));
    app.add_option("--tiff-compression", s.tiffCompression, "1-bit TIFF output: g4 (CCITT group 4) or none")
        ->check(CLI::IsMember({"g4", "none"}))
        ->capture_default_str();
    app.add_option("--tiff-photometric", s.tiffPhotometric,
                   "1-bit TIFF output: min-is-white or min-is-black (the pixels are the same)")
        ->check(CLI::IsMember({"min-is-white", "min-is-black"}))
        ->capture_default_str();
}

namespace {

// The first SIGINT or SIGTERM asks the batch to stop after the pages in hand; the second ends the
// tool at once, by the signal's own default action (temporary files left behind are removed by
// the next run that writes beside them).
void onSignal(int signal) {
    // exchange() sets the flag and tells in one atomic step whether it was set already, so the
    // first signal merely leaves the flag for the workers to poll. On the second, the default
    // action has to be restored before raise(), or the signal would come back to this handler.
    if (interruptRequested().exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page number from 1, all digits; 0 when `text` is none.
int pageNumber(const std::string& text) {
    // Nine digits at most keep the value within an int (999999999 is below 2147483647), so stoi
    // cannot throw. "0" gives 0 as well and is refused by the caller like any other non-number.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(text);
}

// "FIRST-LAST", "FIRST-" (last 0: to the end) or "N".
bool readPageRange(const std::string& text, int& first, int& last) {
    // "7" gives 7 and 7, "3-5" gives 3 and 5, "4-" gives 4 and 0. "-5" fails on its empty first
    // part, "5-3" on the order, and "2-3-4" because the rest, "3-4", is not all digits.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        first = last = pageNumber(text);
        return first > 0;
    }
    first = pageNumber(text.substr(0, dash));
    const std::string rest = text.substr(dash + 1);
    last = rest.empty() ? 0 : pageNumber(rest);
    return first > 0 && (rest.empty() || (last > 0 && first <= last));
}

// One output and the inputs whose pages go into it, in order: one input, or every input when they
// are joined into one file.
struct Unit {
    // Borrowed from the job vector that run() owns. plan() takes these addresses after the vector
    // is filled, so it must not grow or move while units exist.
    std::vector<const Job*> jobs;
    std::string output; // the name the user gave ("-": standard output); empty when nothing is written
    FileFormat format = FileFormat::Tiff;
    bool split = false; // output is a pattern: one file per page
};

// One record of a page, put together when its output's fate is known.
struct Record {
    // JSON members without the enclosing braces, as head() builds them; flush() adds the braces
    // and the remaining members.
    std::string head;   // "type", "command", "input", "output", "page"
    std::string status; // done, failed, skipped
    std::string reason;
    // Also bare JSON members, with no leading comma; flush() puts one in when this is not empty.
    std::string fields; // the step's and the timings
    // Provisional until the unit ends: runUnit() sets it back to false when the output the page
    // went into is not kept.
    bool written = false;
};

// Carries one run from planning to the summary. It is used once: plan() appends to units_, the
// counters start at zero and the clock starts with construction.
class Runner {
  public:
    // The settings and the step are held by reference and must outlive the runner. The settings
    // are written to as well: the page range, the cleaned format and the sink options are filled
    // in during the run.
    Runner(const std::string& command, PageRunSettings& s, const PageStep& step)
        : command_(command), s_(s), step_(step) {}

    int run();

  private:
    bool plan(std::vector<Job>& jobs);
    void runUnit(const Unit& unit, int threads);
    // The temporary copy of standard input is an internal name, so messages and records show "-"
    // in its place.
    std::string shown(const std::string& input) const { return input == stdinCopy_ ? "-" : input; }
    std::string cleanError(std::string error, const Job* job, const std::vector<std::string>& temporaries,
                           const std::string& output) const;
    std::string head(const Job* job, const std::string& output, int page) const;
    void say(const std::string& line, bool always, const std::string& file, bool own = true);
    void result(const std::string& text, const std::string& file);
    void flush(std::vector<Record>& records);
    int pagesOf(const Job& job);
    std::pair<int, int> taken(int pages) const;

    std::string command_;
    PageRunSettings& s_;
    // Called from several threads at once when more than one works, so whatever state the step
    // shares between pages needs its own protection.
    const PageStep& step_;
    std::vector<Job> jobs_;
    std::vector<Unit> units_;
    // By Job::index, the number of pages taken from the jobs before it. Empty when neither
    // ordinals nor a progress line is wanted, in which case PageContext::ordinal is 0.
    std::vector<int> firstOrdinal_;
    // Temporary paths that stand in for "-" as an input and as the output; empty when that stream
    // is not used.
    std::string stdinCopy_, stdoutCopy_;
    bool terminal_ = false;
    Clock::time_point start_ = Clock::now();
    // Guards the counters below and keeps lines on the two streams from mixing while units run in
    // parallel. It is the innermost lock: code holding it takes no other.
    std::mutex outputLock_;
    std::size_t totalPages_ = 0, done_ = 0, failed_ = 0, skipped_ = 0, filesWritten_ = 0;
};

// A file that cannot be counted still counts as one page, because taken() gives it one to fail on.
int Runner::pagesOf(const Job& job) {
    const auto [from, to] = taken(countPages(job.input));
    return to - from;
}

// The pages of a file of `pages` pages that the run takes, from 0: [first, end). A file whose pages
// cannot be counted (0) is read from its first page, so that the reading says why it fails.
std::pair<int, int> Runner::taken(int pages) const {
    // With firstPage 3 and lastPage 5, a file of 10 pages gives {2, 5}, the indexes 2, 3 and 4; a
    // file of 4 pages gives {2, 4}. lastPage 0 means up to the end. Clamping the start to `end`
    // makes a range past the file empty rather than negative.
    if (pages <= 0) return {0, 1};
    const int end = s_.lastPage > 0 ? std::min(pages, s_.lastPage) : pages;
    return {std::min(s_.firstPage - 1, end), end};
}

// `page` counts from 1; 0 means the record concerns the file as a whole and becomes null, as does
// an empty output.
std::string Runner::head(const Job* job, const std::string& output, int page) const {
    return "\"type\":\"page\",\"command\":" + jsonString(command_) +
           ",\"input\":" + (job ? jsonString(shown(job->input)) : "null") +
           ",\"output\":" + (output.empty() ? "null" : jsonString(output)) +
           ",\"page\":" + (page > 0 ? std::to_string(page) : "null");
}

// A reader's or writer's message names its file already; the temporary names become the output's.
std::string Runner::cleanError(std::string error, const Job* job, const std::vector<std::string>& temporaries,
                               const std::string& output) const {
    // Temporary names go first, so that the user sees the output name given on the command line.
    for (const std::string& t : temporaries) replaceAll(error, t, output);
    if (job) {
        // With no copy of standard input there is nothing to replace, and the "\x01" keeps an
        // empty search text from reaching replaceAll().
        replaceAll(error, stdinCopy_.empty() ? std::string("\x01") : stdinCopy_, "-");
        // This must follow the replacement above: the message then starts with "-: " for standard
        // input, which is the prefix shown() produces. The prefix is dropped because callers print
        // or record the input name themselves.
        const std::string prefix = shown(job->input) + ": ";
        if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    }
    return error;
}

// Clears the progress line, prints `line`, then draws the progress line again below it. `always`
// gets a line through --quiet, as failures need.
void Runner::say(const std::string& line, bool always, const std::string& file, bool own) {
    // Caller holds outputLock_. Without `own`, only the progress line is drawn.
    if (terminal_) std::fprintf(stderr, "\r\033[K");
    if (own && (always || !s_.batch.quiet)) std::fprintf(stderr, "%s\n", line.c_str());
    if (!terminal_) return;
    // The estimate uses the average rate since the start. With 30 of 120 pages finished after 10 s
    // the rate is 3 pages/s, so 90 / 3 gives 0:30 left, and 30 * 30 / 120 fills 7 of the 30
    // places.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::size_t finished = done_ + failed_ + skipped_;
    const double rate = elapsed > 0 ? static_cast<double>(finished) / elapsed : 0;
    // Both counts are unsigned, so taking the larger keeps `total - finished` from wrapping round
    // should more pages be recorded than were counted at the start.
    const std::size_t total = std::max(totalPages_, finished);
    const int left = rate > 0 ? int(static_cast<double>(total - finished) / rate) : 0;
    const int width = 30, filled = total ? int(width * finished / total) : width;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu pages, %.1f pages/s, %d:%02d left, %s ",
                 std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), finished, total,
                 rate, left / 60, left % 60, fs::path(file).filename().string().c_str());
    std::fflush(stderr);
}

void Runner::result(const std::string& text, const std::string& file) {
    // Caller holds outputLock_. The progress line on a terminal is taken away while the result is
    // printed, and put back after it.
    if (terminal_) std::fprintf(stderr, "\r\033[K");
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Each result ends with exactly one newline added if it lacks its own; an empty result prints
    // a blank line.
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    // Standard output is flushed before the progress line is redrawn on standard error, so that on
    // a shared terminal the two come out in this order.
    std::fflush(stdout);
    if (terminal_) say("", false, file, false);
}

// Writes the records as one block, so the lines of units running in parallel do not interleave.
// The caller holds outputLock_ or is the last thread left.
void Runner::flush(std::vector<Record>& records) {
    if (!s_.json) return;
    std::string text;
    for (const Record& r : records) {
        text += "{" + r.head + ",\"status\":\"" + r.status + "\"";
        if (!r.reason.empty()) text += ",\"reason\":" + jsonString(r.reason);
        text += std::string(",\"written\":") + (r.written ? "true" : "false");
        if (!r.fields.empty()) text += "," + r.fields;
        text += "}\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Turns the settings into `jobs` and units_, and reports a usage error before any page is worked
// on. It returns false after printing the reason; stdinCopy_ may then name a file that the caller
// has to remove.
bool Runner::plan(std::vector<Job>& jobs) {
    std::vector<std::string> inputs = s_.files;
    std::string output;
    std::error_code ec;
    if (s_.hasOutput && !inputs.empty()) {
        // The last name is taken off the inputs even when nothing will be written, so that an
        // output name is not read as a page file.
        output = s_.writes ? inputs.back() : "";
        inputs.pop_back();
    } else if (!s_.reports && inputs.size() > 1 && !fs::exists(inputs.back(), ec) && inputs.back() != "-") {
        inputs.pop_back(); // a measuring run's output name: nothing is written to it
    }
    std::string error;
    // Returns false so that each check can print its reason and leave plan() in a single
    // statement.
    auto usage = [&](const std::string& why) {
        std::fprintf(stderr, "nyvorn: %s: %s\n", command_.c_str(), why.c_str());
        return false;
    };
    // taken() relies on firstPage and lastPage, so the range must be parsed before any use of it
    // below or in runUnit().
    if (!s_.pages.empty() && !readPageRange(s_.pages, s_.firstPage, s_.lastPage))
        return usage("--pages " + s_.pages +
                     ": give FIRST-LAST (pages from 1, FIRST not after LAST), FIRST- or one page N");
    // "--format .png" and "--format png" are both accepted. formatOfPath() judges a path, hence
    // the made-up name "x." in the next check.
    if (!s_.format.empty() && s_.format[0] == '.') s_.format.erase(0, 1);
    if (!s_.format.empty() && !formatOfPath("x." + s_.format))
        return usage("--format " + s_.format + " names no format; use bmp, tif, png or pdf");
    const std::string extension = s_.format.empty() ? "" : "." + s_.format;
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) return usage("standard input can be read once");
    for (std::string& input : inputs)
        if (input == "-") {
            // Pages are counted first and then read through sources opened separately, possibly
            // several at once, which a stream cannot offer; a file can. The process id keeps
            // simultaneous runs apart. The name is stored before the copying starts, so run() can
            // remove the file if it fails.
            stdinCopy_ = (fs::temp_directory_path() / (".nyvorn-stdin-" + std::to_string(getpid()))).string();
            std::ofstream copy(stdinCopy_, std::ios::binary);
            copy << std::cin.rdbuf();
            // Inserting an empty stream buffer sets the fail bit, so empty standard input ends
            // here too, as does a failed write of the copy.
            if (!copy.flush()) return usage("standard input could not be read");
            input = stdinCopy_;
        }
    if (output == "-") {
        if (s_.json) return usage("--json and output to standard output both use it; drop one");
        // Output for "-" is built in this file and copied out at the end, so a failed run sends no
        // partial file. Its extension decides the format: TIFF unless --format names another.
        stdoutCopy_ = (fs::temp_directory_path() / (".nyvorn-stdout-" + std::to_string(getpid()) +
                                                    (extension.empty() ? ".tif" : extension)))
                          .string();
    }
    const bool outputIsFolder = !output.empty() && fs::is_directory(output, ec);
    std::size_t files = 0;
    // A folder counts as two because it may hold many files: a folder as the sole input is treated
    // as "several inputs" even if it turns out to hold one.
    for (const std::string& input : inputs) files += fs::is_directory(input, ec) ? 2 : 1;
    const auto outputFormat = formatOfPath(output == "-" ? stdoutCopy_ : output);
    // Joining needs an output able to take many pages: a.png b.png out.pdf joins, as does the
    // pattern page-%03d.png, while a.tif b.tif out.png is refused just below.
    const bool join = !outputIsFolder && files > 1 && output != "" &&
                      (output == "-" || isPagePattern(output) || (outputFormat && holdsPages(*outputFormat)));
    if (!outputIsFolder && files > 1 && output != "" && !join && outputFormat)
        return usage("several inputs and one " + std::string(formatName(*outputFormat)) +
                     " file: name a folder, a .tif or .pdf file that joins them, or a pattern such as "
                     "page-%03d.png");
    // Where the output is not decided per job, "." is passed merely to satisfy planJobs(); the
    // units built below then ignore Job::output.
    if (!planJobs(inputs, join || output.empty() || output == "-" ? "." : output, s_.recursive, extension,
                  jobs, error))
        return usage(error);
    if (!s_.pages.empty())
        for (const Job& job : jobs) {
            // A file that cannot be read (0 pages) fails when it is read, with its own reason.
            const int pages = countPages(job.input);
            // Only a range that starts past the end is refused. One that ends past it is cut by
            // taken(): 3-9 on a file of 5 pages takes pages 3 to 5.
            if (pages > 0 && s_.firstPage > pages)
                return usage("--pages " + s_.pages + ": " + shown(job.input) + " holds " + std::to_string(pages) +
                             (pages == 1 ? " page" : " pages"));
        }
    if (join || output == "-" || s_.reports) {
        // One stream of pages: the inputs joined into one output, or a report in input order.
        Unit unit;
        unit.output = output;
        for (const Job& job : jobs) unit.jobs.push_back(&job);
        units_.push_back(unit);
    } else {
        for (const Job& job : jobs) {
            Unit unit;
            unit.output = output.empty() ? "" : job.output;
            unit.jobs.push_back(&job);
            units_.push_back(unit);
        }
    }
    // A unit with no output keeps its default format and is not checked, since nothing is written
    // for it.
    for (Unit& unit : units_) {
        if (unit.output.empty()) continue;
        unit.split = isPagePattern(unit.output);
        const auto format = formatOfPath(unit.output == "-" ? stdoutCopy_ : unit.output);
        if (!format)
            return usage(unit.output + ": the extension names no format; use .bmp, .tif, .png or .pdf");
        unit.format = *format;
    }
    return true;
}

// Plans, runs the units, then prints the summary and returns the exit code. The order matters at
// both ends: counting needs the page range from plan(), and the copy of standard input has to last
// until the final page is read.
int Runner::run() {
    std::vector<Job> jobs;
    if (!plan(jobs)) {
        if (!stdinCopy_.empty()) fs::remove(stdinCopy_);
        return ExitUsage;
    }
    terminal_ = !s_.batch.quiet && isatty(fileno(stderr));
    // Counting means opening each file beforehand, so it is done just where ordinals or the
    // progress line need it.
    if (s_.ordinals || terminal_) {
        firstOrdinal_.resize(jobs.size());
        // The ordinal is stored before the total grows: files giving 2, 3 and 1 pages get 0, 2 and
        // 5, and the total becomes 6.
        for (const Job& job : jobs)
            firstOrdinal_[job.index] = int(totalPages_), totalPages_ += std::size_t(pagesOf(job));
    }
    s_.sink.tiffUncompressed = s_.tiffCompression == "none";
    s_.sink.tiffMinIsBlack = s_.tiffPhotometric == "min-is-black";

    // Cleared before the handlers go in, so that neither an old request nor a signal arriving just
    // after them is mistaken for the other.
    interruptRequested().store(false);
    auto previousInt = std::signal(SIGINT, onSignal);
    auto previousTerm = std::signal(SIGTERM, onSignal);
    // hardware_concurrency() may return 0 when the number is not known.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = s_.batch.jobs > 0 ? s_.batch.jobs : int(cores);
    // The threads go to one level or the other, never both: a single unit spreads them over its
    // pages, while several units get one thread each. Nesting the two would multiply the thread
    // count.
    if (units_.size() == 1) {
        runUnit(units_[0], threads);
    } else {
        std::atomic<std::size_t> next{0};
        // The flag is tested before a unit is claimed, so each index drawn from `next` below the
        // size is really run and the remaining ones are exactly those from `next` on.
        auto worker = [&] {
            for (std::size_t i; !interruptRequested().load() && (i = next++) < units_.size();)
                runUnit(units_[i], 1);
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too. No more threads are started than there
        // are units.
        for (int t = 1; t < std::min<int>(threads, int(units_.size())); ++t) pool.emplace_back(worker);
        worker();
        for (auto& t : pool) t.join();
        // Inputs never started: a record each.
        std::vector<Record> records;
        // Each worker that runs out of units leaves `next` one further past the end, hence the
        // min. All threads have been joined, so the counters and records need no lock here.
        for (std::size_t i = std::min<std::size_t>(next, units_.size()); i < units_.size(); ++i)
            for (const Job* job : units_[i].jobs) {
                records.push_back({head(job, units_[i].output, 0), "skipped", "interrupted", "", false});
                ++skipped_;
            }
        flush(records);
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    const bool interrupted = interruptRequested().load();
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // A skipped page counts against the run just as a failed one does. The command's own exitCode,
    // if set, has the last word and receives this value.
    int code = failed_ || skipped_ || interrupted ? ExitFailed : ExitOk;
    if (s_.exitCode) code = s_.exitCode(code);
    if (terminal_) std::fprintf(stderr, "\r\033[K");
    const bool writes = s_.writes && !s_.dryRun;
    // Under --quiet, and for reports, the summary line still appears when something failed, was
    // skipped or was interrupted.
    if ((!s_.batch.quiet && !s_.reports) || failed_ || skipped_ || interrupted) {
        std::string written =
            writes ? std::to_string(filesWritten_) + " file" + (filesWritten_ == 1 ? "" : "s") + " written"
                   : std::string(s_.dryRun ? "nothing written (dry run)" : "nothing written");
        std::fprintf(stderr, "%zu page%s done, %zu failed, %zu skipped%s; %s in %.2f s (%.1f pages/s)\n",
                     done_, done_ == 1 ? "" : "s", failed_, skipped_, interrupted ? ", interrupted" : "",
                     written.c_str(), seconds, seconds > 0 ? static_cast<double>(done_ + failed_) / seconds : 0.0);
    }
    if (s_.json) {
        char text[512];
        std::snprintf(
            text, sizeof text,
            "{\"type\":\"summary\",\"command\":%s,\"inputs\":%zu,\"done\":%zu,\"failed\":%zu,"
            "\"skipped\":%zu,\"files_written\":%zu,\"dry_run\":%s,\"interrupted\":%s,\"seconds\":%.3f,"
            "\"exit\":%d}\n",
            jsonString(command_).c_str(), jobs.size(), done_, failed_, skipped_, filesWritten_,
            s_.dryRun ? "true" : "false", interrupted ? "true" : "false", seconds, code);
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    if (!stdinCopy_.empty()) fs::remove(stdinCopy_);
    return code;
}

// Produces one output, or one report, from the unit's jobs. It runs in three stages: refuse an
// existing output, let the workers read, process and write the pages, then commit or drop the
// result and settle the records. With several units it runs on several threads at once, so
// whatever is a Runner member is touched under outputLock_.
void Runner::runUnit(const Unit& unit, int threads) {
    const bool writes = s_.writes && !s_.dryRun && !unit.output.empty();
    std::vector<Record> records;
    std::error_code ec;
    const std::string firstName = unit.split ? patternName(unit.output, 1) : unit.output;
    if (writes && !s_.batch.force && unit.output != "-" && fs::exists(firstName, ec)) {
        std::lock_guard lock(outputLock_);
        for (const Job* job : unit.jobs) {
            // An uncountable file still gives one record here, because taken(0) is {0, 1}.
            const auto [from, to] = taken(countPages(job->input));
            for (int p = from + 1; p <= to; ++p)
                records.push_back({head(job, unit.output, p), "skipped",
                                   firstName + " exists; add --force to replace it", "", false});
            skipped_ += std::size_t(to - from);
            say("nyvorn: " + shown(job->input) + ": " + firstName + " exists; add --force to replace it",
                true, job->input);
        }
        flush(records);
        return;
    }
    // What every thread shares: the next page to take, the writing turn, the unit's fate. Each thread
    // reads the pages it takes itself, through a source of its own opened at the page (a multi-page
    // file's pages are read in parallel too), and keeps the source while its next page follows.
    std::mutex readLock, writeLock;
    std::condition_variable turnChanged;
    // jobAt, nextSequence, pageInFile, jobStarted and filePages belong to readLock; turn, ready,
    // sink and `failed` belong to writeLock. Locks are taken in the order readLock, writeLock,
    // outputLock_; another order could deadlock.
    std::size_t jobAt = 0, nextSequence = 0, turn = 0;
    int pageInFile = 0;
    bool jobStarted = false;
    // Atomic because the writing side sets it without holding readLock. It stops new pages from
    // being taken; pages already taken still go through their turn.
    std::atomic<bool> stop{false};
    bool failed = false, incomplete = false;
    std::vector<int> filePages(unit.jobs.size(), 1);
    std::string failure;
    // One entry for a joined or single output, one per page for a pattern. They stay uncommitted
    // until the whole unit is known to be good.
    std::vector<std::unique_ptr<PendingFile>> pending;
    std::vector<std::string> temporaries;
    std::unique_ptr<PageSink> sink;
    const std::string target = unit.output == "-" ? stdoutCopy_ : unit.output;

    auto fail = [&](const Job* job, int page, const std::string& why) {
        // Caller holds writeLock (or is the only thread).
        const std::string reason = cleanError(why, job, temporaries, unit.output);
        std::lock_guard lock(outputLock_);
        records.push_back({head(job, unit.output, page), "failed", reason, "", false});
        ++failed_;
        // The first failure is kept as the reason given on the pages it spoils; later ones get
        // records of their own but do not replace it.
        if (!failed)
            failure =
                (page > 0 ? "page " + std::to_string(page) + " of " : "") + shown(job->input) + " failed";
        failed = true;
        say("nyvorn: " + shown(job->input) + (page > 0 ? " page " + std::to_string(page) : "") + ": " +
                reason,
            true, job->input);
    };

    // A page done, waiting for its turn to be written.
    struct Finished {
        Page page;
        const Job* job;
        // `number` counts from 0 within the file. failedPage is what a reading failure is reported
        // on, counted from 1, with 0 for the file itself.
        int number, pagesInFile, failedPage;
        // `read` says the page was decoded; `ok` says that the step and the compression succeeded
        // as well. The difference decides which page number a failure names.
        bool ok, read;
        std::string error;
        PageOutcome outcome;
        // The page as group 4 data, or empty when the sink is to be given the pixels.
        std::vector<uint8_t> encoded;
        double readMs, encodeMs;
    };
    // Ordered by sequence, so the first entry is the next candidate for writing.
    std::map<std::size_t, Finished> ready;
    // Bounds the memory held by waiting pages: with 4 threads, 8 sequence numbers from the current
    // turn on may be in `ready`.
    const std::size_t window = 2 * std::size_t(std::max(1, threads));
    // Stored group 4 data is taken as it is only where every 1-bit page is written as group 4 data.
    Page oneBit;
    oneBit.bitsPerPixel = 1;
    const bool keepGroup4 =
        s_.reading.keepGroup4 && writes && !s_.makeSink && wantsGroup4(unit.format, s_.sink, oneBit);

    // Writes the page whose turn it is (the caller holds writeLock), and records it.
    auto writeFinished = [&](Finished& f) {
        Page& page = f.page;
        const Job* job = f.job;
        const int number = f.number, pagesInFile = f.pagesInFile, failedPage = f.failedPage;
        const bool read = f.read;
        bool ok = f.ok;
        std::string& error = f.error;
        const PageOutcome& outcome = f.outcome;
        const std::vector<uint8_t>& encoded = f.encoded;
        const double readMs = f.readMs, encodeMs = f.encodeMs;
        // Pattern names count the pages of the unit, not of the file: with --pages 5-7 the outputs
        // are numbered 1, 2 and 3, and numbering carries on across joined inputs.
        const std::string output = unit.split ? patternName(unit.output, int(turn) + 1) : unit.output;
        // A failed page spoils the output it was to go into; where nothing is written (a report, a
        // dry run), the other pages go on.
        if (failed && writes) {
            std::lock_guard o(outputLock_);
            records.push_back(
                {head(job, output, number + 1), "skipped", "not written: " + failure, "", false});
            ++skipped_;
        } else if (!ok) {
            // Without an output the remaining pages are still worth working on, so the unit is
            // stopped only when it writes.
            if (writes) stop = true;
            fail(job, read ? number + 1 : failedPage, error);
        } else {
            const auto writeStart = Clock::now();
            // Opened at the first page that gets this far, so a unit whose first page fails
            // creates no temporary file. A pattern opens a new sink for each page.
            if (writes && (unit.split || !sink)) {
                const std::string name = unit.split ? output : target;
                if (!makeOutputFolder(name, error)) {
                    ok = false;
                } else {
                    pending.push_back(std::make_unique<PendingFile>(name));
                    // Remembered so that cleanError() can swap this name for the output's in later
                    // messages.
                    temporaries.push_back(pending.back()->path());
                    sink = s_.makeSink ? s_.makeSink(pending.back()->path(), unit.format, error)
                                       : PageSink::create(pending.back()->path(), unit.format, error, s_.sink);
                    ok = sink != nullptr;
                }
            }
            ok = ok &&
                 (!writes ||
                  (encoded.empty() ? sink->write(page, error) : sink->writeEncoded(page, encoded, error))) &&
                 (!unit.split || sink->close(error));
            // Compression ran earlier on the worker's thread, but is counted as part of writing.
            const double writeMs = encodeMs + msSince(writeStart);
            if (!ok) {
                stop = true;
                fail(job, number + 1, error);
            } else {
                char times[96];
                std::snprintf(times, sizeof times, "\"read_ms\":%.3f,\"write_ms\":%.3f", readMs, writeMs);
                // What the decoder's library said about a page it read whole goes with the page.
                std::string warned, warnedJson;
                for (const std::string& w : page.warnings)
                    warned += (warned.empty() ? "" : "; ") + w,
                        warnedJson += (warnedJson.empty() ? "" : ",") + jsonString(w);
                // The timings are copied into `fields` here, which lets the same buffer be reused
                // for the progress text further down.
                std::string fields = outcome.json.empty() ? times : outcome.json + "," + times;
                if (!warnedJson.empty()) fields += ",\"warnings\":[" + warnedJson + "]";
                std::lock_guard o(outputLock_);
                records.push_back({head(job, writes || s_.dryRun ? output : "", number + 1), "done", "", fields, writes});
                ++done_;
                if (s_.reports) {
                    if (!s_.json) result(outcome.text, job->input);
                    return;
                }
                std::string line = shown(job->input);
                // A file with a single page is named without a page number.
                if (number > 0 || pagesInFile > 1) line += " page " + std::to_string(number + 1);
                if (!outcome.text.empty()) line += ": " + outcome.text;
                if (!warned.empty()) line += " (the file: " + warned + ")";
                line += writes ? " -> " + output : std::string(" (nothing written)");
                if (writes) {
                    std::snprintf(times, sizeof times, "; read %.1f ms, write %.1f ms", readMs, writeMs);
                    line += times;
                }
                say(line, false, job->input);
            }
        }
    };

    // Takes a page, reads and processes it without a lock, then enters it in `ready` and writes
    // whatever is due. A sequence number once taken must reach `ready`, failed or not, or `turn`
    // would stop there and the others would wait for good.
    auto worker = [&] {
        std::unique_ptr<PageSource> source; // this thread's, on `sourceJob` before its page `sourceNext`
        const Job* sourceJob = nullptr;
        int sourceNext = 0;
        for (;;) {
            Page page;
            const Job* job = nullptr;
            int number = 0, pagesInFile = 1;
            std::size_t sequence = 0;
            {
                // Held only while choosing a page; decoding happens after it is released, so other
                // threads can take the pages that follow.
                std::unique_lock lock(readLock);
                if (stop) return;
                // Loops because moving on to the next file may meet one that has no page left to
                // take.
                for (;;) {
                    if (jobAt >= unit.jobs.size()) {
                        stop = true;
                        return;
                    }
                    job = unit.jobs[jobAt];
                    // Done once per file, by the thread that takes its first page; the count is
                    // kept in filePages for the others.
                    if (!jobStarted) {
                        const int pages = countPages(job->input); // 0: the reading says why
                        const auto [from, to] = taken(pages);
                        jobStarted = true, pageInFile = from;
                        filePages[jobAt] = pages;
                        if (writes && to - from > 1 && !holdsPages(unit.format) && !unit.split) {
                            stop = true;
                            // writeLock is taken while readLock is held, the one place where the
                            // two nest, because fail() changes records and `failed`.
                            std::lock_guard w(writeLock);
                            fail(job, 0,
                                 (s_.pages.empty() ? "the file holds " + std::to_string(pages) + " pages"
                                                   : "--pages " + s_.pages + " takes " + std::to_string(to - from) +
                                                         " of its pages") +
                                     " and a " +
                                     formatName(unit.format) +
                                     " file holds one: write it as .tif or .pdf, or one file per page with a "
                                     "name such as page-%03d" +
                                     fs::path(unit.output).extension().string());
                            return;
                        }
                    }
                    if (pageInFile < taken(filePages[jobAt]).second) break;
                    jobStarted = false, ++jobAt;
                }
                // Tested only after a page is known to be left: an interrupt that arrives once the
                // last page is taken lets the output finish whole.
                if (interruptRequested().load()) {
                    // A page was left: the output cannot be whole.
                    stop = incomplete = true;
                    return;
                }
                // The page and its sequence number are drawn under the same lock, so sequence
                // order is page order across the unit's files.
                number = pageInFile++;
                pagesInFile = filePages[jobAt];
                sequence = nextSequence++;
            }
            const auto readStart = Clock::now();
            std::string error;
            int failedPage = number + 1; // the page a reading failure is reported on; 0: the file
            // A thread that takes pages 0 and then 1 reads on from the open source; one that takes
            // 0 and then 3 opens the file again at page 3.
            if (!source || sourceJob != job || sourceNext != number) {
                decode::DecodeOptions options = s_.reading;
                options.firstPicture = number;
                options.keepGroup4 = keepGroup4;
                source = PageSource::open(job->input, error, options);
                sourceJob = job, sourceNext = number;
                if (!source && number == 0) failedPage = 0;
            }
            bool ok = source && source->next(page, error);
            ++sourceNext;
            if (!ok) {
                // After a failure the position in the source is not relied on, so this thread's
                // next page opens the file afresh.
                source.reset(), sourceJob = nullptr;
                if (error.empty()) error = "the file holds no page";
            }
            const double readMs = msSince(readStart);
            // --dpi fills in a missing resolution and does not override one the file gives. It is
            // set before the step, which therefore sees it.
            if (page.xDpi == 0 && s_.dpi) page.xDpi = page.yDpi = s_.dpi;
            // The ordinal counts the pages taken in the whole run: with --pages 3-5 and 3 pages
            // taken from the first file, index 3 of the second gives 3 + 3 - 2 = 4.
            const PageContext where{.job = job,
                                    .page = number,
                                    .pages = pagesInFile,
                                    .ordinal = firstOrdinal_.empty()
                                                   ? 0
                                                   : firstOrdinal_[job->index] + number - taken(pagesInFile).first,
                                    .writes = writes,
                                    .input = shown(job->input)};
            PageOutcome outcome;
            // Saved before the step can clear `ok`, to tell a page that would not read from one
            // that failed later.
            const bool read = ok;
            // An exception leaving a thread's function would end the whole program, so one from
            // the step becomes an ordinary failure of this page.
            try {
                ok = ok && step_(page, where, outcome, error);
            } catch (const std::exception& e) {
                ok = false, error = e.what();
            }
            // Compression too is work on the page alone: done here, by every thread at once.
            std::vector<uint8_t> encoded;
            double encodeMs = 0;
            if (ok && !page.group4.empty()) {
                encoded = std::move(page.group4); // stored as the writer stores it
            } else if (ok && writes && !s_.makeSink && wantsGroup4(unit.format, s_.sink, page)) {
                const auto encodeStart = Clock::now();
                if (!group4Data(page, encoded)) ok = false, error = "the page could not be compressed";
                encodeMs = msSince(encodeStart);
            }
            std::unique_lock lock(writeLock);
            // A page done before its turn waits among the finished ones instead of holding its
            // thread, so one slow page does not stop the others; no more than `window` pages wait.
            turnChanged.wait(lock, [&] { return sequence < turn + window; });
            ready.emplace(sequence, Finished{std::move(page), job, number, pagesInFile, failedPage, ok, read,
                                             std::move(error), std::move(outcome), std::move(encoded), readMs,
                                             encodeMs});
            // The thread that brings the missing page writes it and then those already waiting
            // behind it: if 5 and 6 are ready and 4 arrives, all three are written here. If `turn`
            // is not there yet, nothing is written and the thread goes for another page.
            while (!ready.empty() && ready.begin()->first == turn) {
                auto next = ready.extract(ready.begin());
                writeFinished(next.mapped());
                ++turn;
            }
            // `turn` may have moved on, which opens the window for threads waiting above.
            turnChanged.notify_all();
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is the first worker, so one thread means no pool at all.
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();

    std::string error;
    // A joined or single output is closed once all its pages are in; a pattern's sinks were closed
    // page by page. A failure here belongs to no page, so it is recorded with page 0.
    if (writes && !failed && !incomplete && sink && !unit.split && !sink->close(error)) {
        fail(unit.jobs.back(), 0, error);
    }
    bool committed = writes && !failed && !incomplete && !pending.empty();
    for (auto& p : pending)
        if (committed && !p->commit(error)) {
            committed = false;
            fail(unit.jobs.back(), 0, error);
        }
    if (committed && unit.output == "-") {
        // The finished file is sent out only after a successful commit, then removed.
        std::ifstream copy(stdoutCopy_, std::ios::binary);
        std::cout << copy.rdbuf();
        std::cout.flush();
        if (!std::cout) fail(unit.jobs.back(), 0, "standard output could not be written");
        fs::remove(stdoutCopy_, ec);
    }
    // Other units may still be running and use the same counters and streams.
    std::lock_guard lock(outputLock_);
    if (committed) filesWritten_ += pending.size();
    if ((failed || incomplete) && writes) {
        // Pages done into an output that is not kept.
        const std::string why = failed ? "not written: " + failure : "not written: interrupted";
        // Pages recorded as done went into an output that is now dropped, so they become skipped,
        // and the counters move with them to keep the summary in step with the records. Failed
        // records stay as they are.
        for (Record& r : records)
            if (r.status == "done") {
                r.status = "skipped", r.reason = why, r.written = false;
                --done_, ++skipped_;
            }
    }
    // pageInFile is the index of the first page not taken, so adding 1 gives its number; this one
    // record stands for it and what follows in the file.
    if (incomplete && jobAt < unit.jobs.size()) {
        // The page read when the run was stopped, and the rest of its file, are not worked on.
        records.push_back(
            {head(unit.jobs[jobAt], unit.output, pageInFile + 1), "skipped", "interrupted", "", false});
        ++skipped_;
    }
    flush(records);
}

} // namespace

// Blocks until the run is over and returns the exit code. `settings` is changed on the way, so a
// caller that uses it again finds the parsed page range and sink options in it.
int runPages(const std::string& command, PageRunSettings& settings, const PageStep& step) {
    Runner runner(command, settings, step);
    return runner.run();
}

} // namespace nyvorn::cli
