#include "cli/batch.h"

#include <algorithm>
#include <filesystem>

#include "cli/page_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#if defined(_WIN32)
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace nyvorn::cli {
namespace fs = std::filesystem;

std::atomic<bool>& interruptRequested() {
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {

long processId() {
#if defined(_WIN32)
    return long(_getpid());
#else
    return long(getpid());
#endif
}

constexpr const char* kTemporaryPrefix = ".nyvorn-";

// This machine's name, which temporary files carry: a folder shared by several machines (a
// cluster's output) holds files of processes that this one cannot ask about.
const std::string& hostName() {
    static const std::string name = [] {
#if defined(_WIN32)
        return std::string();
#else
        char buffer[256] = {};
        if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
        std::string host(buffer);
        // Only the characters a host name may have, so that the file name stays plain.
        host.erase(std::remove_if(host.begin(), host.end(),
                                  [](unsigned char c) { return !(std::isalnum(c) || c == '.' || c == '-'); }),
                   host.end());
        return host.substr(0, 64);
#endif
    }();
    return name;
}

// The process of this machine that made a temporary file, from its name
// (".nyvorn-PID-N-HOST.partial", and the older ".nyvorn-PID-N-NAME"); 0 when the name does not
// say or names another machine.
long temporaryOwner(const std::string& name) {
    if (name.rfind(kTemporaryPrefix, 0) != 0) return 0;
    const char* digits = name.c_str() + std::char_traits<char>::length(kTemporaryPrefix);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    const char* number = end + 1;
    std::strtoul(number, &end, 10);
    if (end == number || *end != '-') return 0;
    const std::string rest(end + 1), suffix = ".partial";
    const bool current = rest.size() >= suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0;
    return !current || rest.substr(0, rest.size() - suffix.size()) == hostName() ? pid : 0;
}

// Removes the temporary files in `folder` whose process has ended (a run killed before it could
// remove them), once per folder and run. A live process's files are left alone: another run may
// be writing beside this one. Windows keeps them: it has no cheap question for a process's life.
void removeStaleTemporaries(const fs::path& folder) {
    static std::mutex lock;
    static std::set<fs::path> swept;
    {
        std::lock_guard guard(lock);
        if (!swept.insert(folder).second) return;
    }
#if !defined(_WIN32)
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const long pid = temporaryOwner(it->path().filename().string());
        if (pid == 0 || pid == processId() || !it->is_regular_file(ec)) continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove(it->path(), ec);
    }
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
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (isTemporaryName(it->path().string())) {
                    // A folder of a temporary name holds pieces of outputs being written (a cluster's
                    // page ranges): neither it nor what is in it is a page.
                    if (it->is_directory(ec)) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file(ec) && isPageFileName(it->path().string())) found.push_back(it->path());
            }
            std::sort(found.begin(), found.end());
            for (const fs::path& file : found)
                jobs.push_back(
                    {file.string(),
                     withExtension(fs::path(output) / fs::relative(file, input, ec), outputExtension), 0});
        } else {
            // A file that is missing or unreadable is a page that fails when it is read, reported
            // with the others, rather than a reason to start no page at all.
            const std::string target =
                outputIsFolder ? withExtension(fs::path(output) / fs::path(input).filename(), outputExtension)
                               : output;
            jobs.push_back({input, target, 0});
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

bool isTemporaryName(const std::string& path) {
    return fs::path(path).filename().string().rfind(kTemporaryPrefix, 0) == 0;
}

PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath)) {
    const fs::path p(final_);
    removeStaleTemporaries(p.parent_path());
    // A hidden name in the same folder, so that the rename stays on one file system. The sinks are
    // told their format, so the name need not keep the extension.
    static std::atomic<unsigned> counter{0};
    temporary_ = (p.parent_path() / (std::string(kTemporaryPrefix) + std::to_string(processId()) + "-" +
                                     std::to_string(counter++) + "-" + hostName() + ".partial"))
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

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;
         at += to.size())
        text.replace(at, from.size(), to);
}

} // namespace nyvorn::cli
