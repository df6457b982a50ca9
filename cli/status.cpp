// The registry of subcommands, and statuses as the tool prints them; their meanings come from the
// kit's status library.
#include <cstdio>

#include "cli/command.h"
#include "nyvorn/status.h"

namespace nyvorn::cli {

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

std::string statusMeaning(const char* module, uint32_t status) {
    return NyStatusText(module, status);
}

void reportStatus(const std::string& what, const char* module, uint32_t status) {
    std::fprintf(stderr, "nyvorn: %s: %s status %u (%s)\n", what.c_str(), module, status,
                 NyStatusText(module, status));
}

} // namespace nyvorn::cli
