// The parts of a batch: the list of inputs and their outputs, outputs that appear only when they
// are whole, and the request to stop (cli/page_command.h runs the pages).
#pragma once

#include <atomic>
#include <string>
#include <vector>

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
// Inputs that do not exist become jobs too (they fail when read). False with `error` set when the
// arguments cannot make a batch.
bool planJobs(const std::vector<std::string>& inputs, const std::string& output, bool recursive,
              const std::string& outputExtension, std::vector<Job>& jobs, std::string& error);

// A file written under a temporary name beside its final one and renamed when it is complete; a
// file that is never committed is removed, so an interrupted run leaves no partial output. The
// temporary name (".nyvorn-PID-N.partial") has a fixed length, whatever the final one's, and an
// extension no page file has; one that a killed run left behind is removed by the next run that
// writes into its folder.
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

// Whether `path` names one of the tool's own temporary files (of a run that writes pages, or of
// standard input or output): never taken as a page.
bool isTemporaryName(const std::string& path);

// Creates the folder that `output` goes into (a batch's output folder mirrors the input folders);
// false with `error` set when it cannot be made.
bool makeOutputFolder(const std::string& output, std::string& error);

struct BatchOptions {
    int jobs = 0;       // worker threads; 0: every core
    bool force = false; // overwrite outputs that exist
    bool quiet = false; // no progress and no per-page lines
};

// Every `from` in `text` made `to`: a writer's message names the temporary file, the user wants the
// output's name.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

// Set by SIGINT and SIGTERM while a batch runs: no new page is started.
std::atomic<bool>& interruptRequested();

} // namespace nyvorn::cli
