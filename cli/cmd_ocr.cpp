// nyvorn ocr IN... OUT: each page cleaned as `nyvorn clean --preset ocr` cleans it, read by
// Tesseract, and written as a searchable PDF (the cleaned 1-bit page under the invisible text that
// was read), plain text or hOCR, by the output's extension. Builds without Tesseract have the
// command and say that they cannot read.
#include "cli/clean_command.h"

namespace nyvorn::cli {
namespace {

const bool registered =
    registerCommand("ocr", "Clean pages and read them: a searchable PDF, plain text or hOCR",
                    [](CLI::App& app) { return setupClean(app, true); });

} // namespace
} // namespace nyvorn::cli
