#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/page_files.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace nyvorn::cli {
namespace fs = std::filesystem;

std::atomic<bool>& interruptRequested() {
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {

void onSignal(int) {
    interruptRequested().store(true);
}

long processId() {
#if defined(_WIN32)
    return long(_getpid());
#else
    return long(getpid());
#endif
}

// The output's name: the input's, with `extension` when one is given; an input that is read but
// not written (JPEG, PNM) becomes a TIFF file of its name.
std::string withExtension(fs::path path, const std::string& extension) {
    if (!extension.empty())
        path.replace_extension(extension);
    else if (!formatOfPath(path.string()))
        path.replace_extension(".tif");
    return path.string();
}

} // namespace

bool planJobs(const std::vector<std::string>& inputs, const std::string& output, bool recursive,
              const std::string& outputExtension, std::vector<Job>& jobs, std::string& error) {
    jobs.clear();
    std::error_code ec;
    if (inputs.empty()) {
        error = "no input given";
        return false;
    }
    const bool single = inputs.size() == 1 && !fs::is_directory(inputs[0], ec);
    const bool outputIsFolder = !single || fs::is_directory(output, ec);
    for (const std::string& input : inputs) {
        if (fs::is_directory(input, ec)) {
            if (!recursive) {
                error = input + " is a folder: add --recursive to clean the pages in it";
                return false;
            }
            std::vector<fs::path> found;
            for (auto it = fs::recursive_directory_iterator(input, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec) && isPageFileName(it->path().string()))
                    found.push_back(it->path());
            std::sort(found.begin(), found.end());
            for (const fs::path& file : found)
                jobs.push_back(
                    {file.string(),
                     withExtension(fs::path(output) / fs::relative(file, input, ec), outputExtension), 0});
        } else if (fs::exists(input, ec)) {
            const std::string target =
                outputIsFolder ? withExtension(fs::path(output) / fs::path(input).filename(), outputExtension)
                               : output;
            jobs.push_back({input, target, 0});
        } else {
            error = input + ": no such file or folder";
            return false;
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].index = i;
    if (jobs.empty()) {
        error = "no page files (.bmp, .tif, .png, .jpg, .pnm, ...) found in the inputs";
        return false;
    }
    return true;
}

bool makeOutputFolder(const std::string& output, std::string& error) {
    const fs::path folder = fs::path(output).parent_path();
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (ec) error = folder.string() + ": the output folder could not be made (" + ec.message() + ")";
    return !ec;
}

PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath)) {
    const fs::path p(final_);
    // A hidden name in the same folder (so the rename stays on one file system) that keeps the
    // extension, so that writers that look at it choose the same format.
    static std::atomic<unsigned> counter{0};
    temporary_ = (p.parent_path() / (".nyvorn-" + std::to_string(processId()) + "-" +
                                     std::to_string(counter++) + "-" + p.filename().string()))
                     .string();
}

PendingFile::~PendingFile() {
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

bool PendingFile::commit(std::string& error) {
    std::error_code ec;
    fs::rename(temporary_, final_, ec);
    if (ec) {
        error = final_ + ": could not be written (" + ec.message() + ")";
        return false;
    }
    committed_ = true;
    return true;
}

int transformPages(const Job& job, const std::function<bool(Page&, std::string&)>& perPage,
                   std::string& error, const decode::DecodeOptions& reading) {
    const auto format = formatOfPath(job.output);
    if (!format) {
        error = job.output + ": not a .bmp, .tif or .png name";
        return -1;
    }
    auto source = PageSource::open(job.input, error, reading);
    if (!source) return -1;
    PendingFile pending(job.output);
    auto sink = PageSink::create(pending.path(), *format, error);
    if (!sink) return -1;
    int pages = 0;
    for (Page page; source->next(page, error); ++pages)
        if (!perPage(page, error) || !sink->write(page, error)) return -1;
    if (!error.empty() || !sink->close(error) || !pending.commit(error)) return -1;
    return pages;
}

BatchResult runBatch(const std::vector<Job>& jobs, const BatchOptions& options, const PageWork& work) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    BatchResult result;
    interruptRequested().store(false);
    auto previousInt = std::signal(SIGINT, onSignal);
    auto previousTerm = std::signal(SIGTERM, onSignal);

    const bool terminal = !options.quiet && isatty(fileno(stderr));
    std::mutex outputLock;
    std::atomic<std::size_t> next{0}, done{0}, failed{0}, skipped{0};
    auto progress = [&] {
        // Caller holds outputLock.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const std::size_t finished = done + failed + skipped;
        const double rate = elapsed > 0 ? finished / elapsed : 0;
        const int left = rate > 0 ? int((jobs.size() - finished) / rate) : 0;
        const int width = 30, filled = jobs.empty() ? width : int(width * finished / jobs.size());
        std::fprintf(stderr, "\r[%s%s] %zu/%zu pages, %.1f pages/s, %d:%02d left ",
                     std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), finished,
                     jobs.size(), rate, left / 60, left % 60);
        std::fflush(stderr);
    };
    auto say = [&](const std::string& line) {
        std::lock_guard lock(outputLock);
        if (terminal) std::fprintf(stderr, "\r\033[K");
        if (!options.quiet || line.rfind("nyvorn:", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
        if (terminal) progress();
    };

    auto worker = [&] {
        for (;;) {
            if (interruptRequested().load()) return;
            const std::size_t i = next++;
            if (i >= jobs.size()) return;
            const Job& job = jobs[i];
            std::error_code ec;
            if (!options.force && fs::exists(job.output, ec)) {
                ++skipped;
                say("nyvorn: " + job.input + ": " + job.output + " exists; add --force to replace it");
                continue;
            }
            std::string summary, error;
            bool ok;
            try {
                ok = work(job, summary, error);
            } catch (const std::exception& e) {
                ok = false, error = e.what();
            }
            if (ok) {
                ++done;
                say(summary);
            } else {
                ++failed;
                say("nyvorn: " + job.input + ": " + error);
            }
        }
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(options.jobs > 0 ? std::size_t(options.jobs) : cores,
                                                      std::max<std::size_t>(1, jobs.size()));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();

    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    result.done = done, result.failed = failed, result.skipped = skipped;
    result.interrupted = interruptRequested().load();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (terminal) std::fprintf(stderr, "\r\033[K");
    if (!options.quiet || result.failed || result.skipped || result.interrupted)
        std::fprintf(stderr, "%zu page file%s written, %zu failed, %zu skipped%s in %.2f s (%.1f files/s)\n",
                     result.done, result.done == 1 ? "" : "s", result.failed, result.skipped,
                     result.interrupted ? ", interrupted" : "", result.seconds,
                     result.seconds > 0 ? (result.done + result.failed) / result.seconds : 0.0);
    return result;
}

} // namespace nyvorn::cli
