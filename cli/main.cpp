// nyvorn: the kit's modules on real pages, from the command line.
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/command.h"
#include "cli/versions.h"
#if NYVORN_HAS_OCR
#include <cstring>

#include "cli/ocr_reader.h"
#endif

int main(int argc, char** argv) {
    using namespace nyvorn::cli;
#if NYVORN_HAS_OCR
    // Pages are read on every worker thread at once; Tesseract's own threads only compete with them.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "ocr") || !std::strcmp(argv[i], "--ocr")) {
            limitReaderThreads();
            break;
        }
#endif
#if defined(__GLIBC__)
    // Every stage takes and gives back page-sized buffers. Served by mmap, each would be mapped,
    // faulted in and unmapped again, and the unmapping stalls every worker thread; kept in the
    // heap they are reused; measured on a batch of 64 pages with 16 workers.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
    // The program's own name in the usage line, whatever path started it.
    CLI::App app{"nyvorn: clean and mark scanned document pages with the Nyvorn image modules", "nyvorn"};
    // Bad arguments are said as every other message is: "nyvorn: COMMAND: what".
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        std::string where = "nyvorn: ";
        if (failed && failed->get_parent()) where += failed->get_name() + ": ";
        return where + e.what() + "\nnyvorn: see nyvorn " +
               (failed && failed->get_parent() ? failed->get_name() + " " : std::string()) + "--help\n";
    });
    app.require_subcommand(1);
    app.add_flag_callback(
        "--version",
        [] {
            std::printf("nyvorn %s\n%s", NYVORN_VERSION, moduleVersions().c_str());
            throw CLI::Success();
        },
        "Print the tool's version and the version of each module it holds");
    std::map<CLI::App*, Run> runs;
    for (auto& command : commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        runs[sub] = command.setup(*sub);
    }
    // "nyvorn clean page.tif --help" asks for the command's help as "nyvorn clean --help" does;
    // parsed as it stands, it would first be told that the command misses its output.
    std::vector<char*> args(argv, argv + argc);
    if (argc > 2 && argv[1][0] != '-')
        for (int i = 2; i < argc && std::string_view(argv[i]) != "--"; ++i)
            if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
                args = {argv[0], argv[1], argv[i]};
                break;
            }
    try {
        app.parse(int(args.size()), args.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return e.get_exit_code() == 0 ? code : ExitUsage;
    }
    for (auto& [sub, run] : runs)
        if (sub->parsed()) return run();
    return ExitUsage;
}
