// Pages of real text for measuring what OCR reads: English prose from a plain text file (the
// licences and copyright files Debian ships), set in the Liberation faces with FreeType at the
// page's resolution: a bold headline, then justified-left body text. The text set is the page's
// truth. Each kind adds what scanned pages suffer from: a turn, a ruled grid over the text, specks,
// or grey paper lit unevenly. Made from a seed: the same options give the same page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/page.h"

namespace ny::quality {

enum class TextKind : uint8_t {
    Plain,    // level, clean
    Turned,   // turned 3 degrees clockwise
    Ruled,    // a ruled form: a rule under every second line, the letters standing on it, and a frame
    Speckled, // specks of one to a few pixels on the paper
    Grey,     // 8-bit: grey paper, light falling off towards one corner, a little noise
};
constexpr int textKindCount = 5;
const char* textKindName(TextKind kind);

struct TextPageOptions {
    TextKind kind = TextKind::Plain;
    int dpi = 300;
    uint32_t seed = 1;
    double widthInches = 8.27, heightInches = 11.69; // A4
    double bodyPoints = 11, headlinePoints = 22;
    std::string textFile; // empty: the first of Debian's licence files that exists
};

struct TextPage {
    TextPageOptions options;
    nyvorn::cli::Page page;            // 1-bit, or 8-bit grey for the grey kind
    std::string text;                  // what is set, words with single spaces, lines with newlines
    std::vector<std::string> headline; // the headline's words
    std::string error;                 // empty when the page was made
};

TextPage makeTextPage(const TextPageOptions& options);

} // namespace ny::quality
