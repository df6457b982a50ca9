// The tool's own subcommands inside the package: `nyvorn clean` is compiled in from cli/ (its
// options, presets, checks, output naming and the batch runner with its temporary-then-rename
// writes), so that a host that spreads a batch over many processes cleans each share of it with
// exactly the tool's code. A run's --json records come back as text instead of going to standard
// output.
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/page_files.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

// One subcommand set up as the tool sets it up: "nyvorn COMMAND ARGS...".
struct CommandLine {
    CLI::App app{"nyvorn", "nyvorn"};
    CLI::App* command = nullptr;
    cli::Run run;

    explicit CommandLine(const std::string& name) {
        for (auto& c : cli::commands())
            if (c.name == name) {
                command = app.add_subcommand(c.name, c.summary);
                run = c.setup(*command);
            }
        if (!command) throw std::invalid_argument("the package holds no command " + name);
        app.require_subcommand(1);
    }

    // Parses the arguments; false with `error` set to the tool's message for bad ones.
    bool parse(const std::string& name, const std::vector<std::string>& args, std::string& error) {
        std::vector<std::string> words{"nyvorn", name};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        try {
            app.parse(int(argv.size()), argv.data());
        } catch (const CLI::ParseError& e) {
            error = "nyvorn: " + name + ": " + e.what();
            return false;
        }
        return true;
    }
};

// The arguments of a subcommand in their parts: each option word with the names of the options it
// gives (several for -qf) and the words it took, in order, and the positional files. A host that
// runs the command on a share of the files keeps the options and gives its own files.
py::dict splitArguments(const std::string& name, const std::vector<std::string>& args) {
    CommandLine line(name);
    std::string error;
    if (!line.parse(name, args, error)) throw std::invalid_argument(error);
    py::list options;
    std::vector<std::string> files;
    auto takesValue = [](const CLI::Option* o) { return o->get_items_expected_max() > 0; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            files.insert(files.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        if (word.size() < 2 || word[0] != '-') {
            files.push_back(word);
            continue;
        }
        py::list words, names;
        words.append(word);
        const CLI::Option* option = nullptr;
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            option = line.command->get_option_no_throw(word.substr(0, equals));
            if (option) names.append(option->get_name());
            if (option && takesValue(option) && equals == std::string::npos && i + 1 < args.size())
                words.append(args[++i]);
        } else {
            // Short names, several flags in one word (-qf) or a value joined to its option (-j4).
            for (std::size_t at = 1; at < word.size(); ++at) {
                option = line.command->get_option_no_throw(std::string("-") + word[at]);
                if (!option) break;
                names.append(option->get_name());
                if (takesValue(option)) {
                    if (at + 1 == word.size() && i + 1 < args.size()) words.append(args[++i]);
                    break;
                }
            }
        }
        if (!option) throw std::invalid_argument("nyvorn: " + name + ": " + word + " is no option of it");
        options.append(py::make_tuple(names, words));
    }
    // The files as the parser took them must be the words left over here.
    if (files != line.command->get_option("files")->as<std::vector<std::string>>())
        throw std::invalid_argument("nyvorn: " + name +
                                    ": the files could not be told from the options' values; put them after --");
    py::dict result;
    result["options"] = options;
    result["files"] = py::cast(files);
    return result;
}

std::mutex runLock;

// A standard stream of the process (1 or 2) sent to a scratch file while a command runs.
class Capture {
  public:
    explicit Capture(int stream) : stream_(stream), file_(std::tmpfile()) {
        std::fflush(stream == 1 ? stdout : stderr);
        saved_ = file_ ? dup(stream) : -1;
        ok_ = saved_ >= 0 && dup2(fileno(file_), stream) >= 0;
    }
    ~Capture() { finish(); }
    bool ok() const { return ok_; }
    // Gives the stream back and returns what was written to it.
    std::string finish() {
        std::string text;
        if (saved_ >= 0) {
            std::fflush(stream_ == 1 ? stdout : stderr);
            dup2(saved_, stream_);
            close(saved_);
            saved_ = -1;
        }
        if (file_) {
            std::rewind(file_);
            char block[1 << 14];
            for (std::size_t n; (n = std::fread(block, 1, sizeof block, file_)) > 0;) text.append(block, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return text;
    }

  private:
    int stream_, saved_ = -1;
    std::FILE* file_;
    bool ok_ = false;
};

// Runs the subcommand and returns its exit code, what it wrote to standard output (the --json
// records) and what it said on standard error (messages, a usage error). The standard streams are
// the process's, so one command runs at a time in a process; while it runs the interpreter lock
// is free.
py::tuple runCommand(const std::string& name, const std::vector<std::string>& args) {
    static std::once_flag tuned;
    std::call_once(tuned, [] {
#if defined(__GLIBC__)
        // As the tool does for its batches: page-sized buffers stay in the heap and are reused
        // instead of being mapped and unmapped for every stage of every page.
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
    });
    CommandLine line(name);
    std::string records, messages;
    int code = cli::ExitUsage;
    {
        py::gil_scoped_release free;
        std::lock_guard lock(runLock);
        if (!line.parse(name, args, messages)) {
            messages += "\n";
        } else {
            Capture out(1), err(2);
            if (!out.ok() || !err.ok()) {
                code = cli::ExitFailed;
                err.finish();
                messages = "nyvorn: " + name + ": standard output could not be taken for the records\n";
            } else {
                try {
                    code = line.run();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "nyvorn: %s: %s\n", name.c_str(), e.what());
                    code = cli::ExitFailed;
                }
                records = out.finish();
                messages = err.finish();
            }
        }
    }
    return py::make_tuple(code, py::bytes(records), messages);
}

// The tool's naming of a batch's outputs (cli::planJobs): a pair (input, output) per input file.
std::vector<std::pair<std::string, std::string>> planOutputs(const std::vector<std::string>& inputs,
                                                             const std::string& output, bool recursive,
                                                             const std::string& extension) {
    std::vector<cli::Job> jobs;
    std::string error;
    if (!cli::planJobs(inputs, output, recursive, extension, jobs, error)) throw std::invalid_argument(error);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const cli::Job& job : jobs) pairs.emplace_back(job.input, job.output);
    return pairs;
}

} // namespace

void registerCommands(py::module_& m) {
    m.def("split_arguments", &splitArguments, py::arg("command"), py::arg("args"),
          "The options ([names], words) and the files of a subcommand's arguments, checked by its parser.");
    m.def("run_command", &runCommand, py::arg("command"), py::arg("args"),
          "Runs `nyvorn COMMAND ARGS...`; returns (exit code, standard output, standard error).");
    m.def(
        "output_kind",
        [](const std::string& output) {
            return cli::isPagePattern(output) ? "pattern" : cli::formatOfPath(output) ? "file" : "folder";
        },
        py::arg("output"), "What a batch's output name names: a pattern (a file a page), a file or a folder.");
    m.def("plan_outputs", &planOutputs, py::arg("inputs"), py::arg("output"), py::arg("recursive"),
          py::arg("extension"), "The tool's output name of each input file of a batch.");
}

} // namespace nyvorn::python
