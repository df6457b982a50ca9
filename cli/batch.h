// Running one piece of work over many pages: the list of inputs and their outputs, worker
// threads, progress, a final summary, and outputs that appear only when they are whole.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "decode/picture.h"

namespace nyvorn::cli {

struct Job {
    std::string input;
    std::string output;
    std::size_t index = 0; // position in the input order
};

// The jobs for `inputs` (files and, with `recursive`, folders searched for .bmp/.tif/.png files)
// and `output`: a file when there is exactly one input file and `output` is not an existing
// folder, otherwise a folder that mirrors the input names (relative to each input folder).
// `outputExtension` (".tif", ...) replaces each input's extension when it is not empty; without
// it, inputs in a format that is read but not written (JPEG, PNM) get ".tif".
// False with `error` set when the arguments cannot make a batch.
bool planJobs(const std::vector<std::string>& inputs, const std::string& output, bool recursive,
              const std::string& outputExtension, std::vector<Job>& jobs, std::string& error);

// A file written under a temporary name beside its final one and renamed when it is complete; a
// file that is never committed is removed, so an interrupted run leaves no partial output.
class PendingFile {
  public:
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    const std::string& path() const { return temporary_; }
    bool commit(std::string& error);

  private:
    std::string final_, temporary_;
    bool committed_ = false;
};

// Creates the folder that `output` goes into (a batch's output folder mirrors the input folders);
// false with `error` set when it cannot be made.
bool makeOutputFolder(const std::string& output, std::string& error);

struct Page;

// The usual job of a subcommand: every page of job.input through `perPage`, written to job.output
// in the format its extension names (under a temporary name, renamed when whole). Returns the
// number of pages, or -1 with `error` set. `reading` goes to the decoders.
int transformPages(const Job& job, const std::function<bool(Page& page, std::string& error)>& perPage,
                   std::string& error, const decode::DecodeOptions& reading = {});

struct BatchOptions {
    int jobs = 0;       // worker threads; 0: every core
    bool force = false; // overwrite outputs that exist
    bool quiet = false; // no progress and no per-page lines
};

// The work for one job: returns false with `error` set when the page failed; `summary` is the
// page's line for the log.
using PageWork = std::function<bool(const Job& job, std::string& summary, std::string& error)>;

struct BatchResult {
    std::size_t done = 0, failed = 0, skipped = 0;
    bool interrupted = false;
    double seconds = 0;
};

// Runs `work` over the jobs in parallel. Each failed job is reported with its input name and
// reason and the others go on. Lines and progress go to standard error; the final summary too.
BatchResult runBatch(const std::vector<Job>& jobs, const BatchOptions& options, const PageWork& work);

// Set by SIGINT and SIGTERM while a batch runs: no new page is started.
std::atomic<bool>& interruptRequested();

} // namespace nyvorn::cli
