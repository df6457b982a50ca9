// The options and the run of `nyvorn clean`, which `nyvorn ocr` shares: ocr is clean with each
// cleaned page read by Tesseract, its own preset, and an output that holds what was read.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace nyvorn::cli {

// Adds clean's options to `app` (and, with `ocrCommand`, makes it the ocr command: the ocr preset
// by default, an output always, no --detect-only) and returns its run.
Run setupClean(CLI::App& app, bool ocrCommand);

} // namespace nyvorn::cli
