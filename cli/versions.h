#pragma once

#include <string>

namespace nyvorn::cli {
// One line per module in this build: its name and its version ("NySkew32  2.10").
std::string moduleVersions();
} // namespace nyvorn::cli
