// Subcommands of the nyvorn tool. Each cmd_*.cpp registers one at start-up: it adds its options to
// the subcommand it is given and returns the function that runs it after parsing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace nyvorn::cli {

using Run = std::function<int()>;
using Setup = std::function<Run(CLI::App& command)>;

struct Command {
    std::string name;
    std::string summary;
    Setup setup;
};

std::vector<Command>& commands();

// Registers a subcommand; used as `static const bool registered = registerCommand(...)`.
inline bool registerCommand(std::string name, std::string summary, Setup setup) {
    commands().push_back({std::move(name), std::move(summary), std::move(setup)});
    return true;
}

// Exit codes.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1; // an operation failed (a module's status, an unreadable file)
inline constexpr int ExitUsage = 2;  // bad arguments

// Prints "nyvorn: <what>: <module> status <n> (<meaning>)" to standard error.
void reportStatus(const std::string& what, const char* module, uint32_t status);
// The meaning of a module's status code, in a few words.
std::string statusMeaning(const char* module, uint32_t status);

} // namespace nyvorn::cli
