// nyvorn: the kit's modules on real pages, from the command line.
#include <cstdio>
#include <map>

#include "cli/command.h"
#include "cli/versions.h"

namespace nyvorn::cli {
std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}
} // namespace nyvorn::cli

int main(int argc, char** argv) {
    using namespace nyvorn::cli;
    CLI::App app{"nyvorn: clean and mark scanned document pages with the Nyvorn image modules"};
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return e.get_exit_code() == 0 ? code : ExitUsage;
    }
    for (auto& [sub, run] : runs)
        if (sub->parsed()) return run();
    return ExitUsage;
}
