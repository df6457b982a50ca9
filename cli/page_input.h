// How every subcommand that works on 1-bit pages reads them: the same decoders (the format known
// from the file's content, the size checked before any pixel memory is taken) and the same
// binarization of grey and colour pages, with the same options and the same report.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "binarize/binarize.h"
#include "cli/page.h"
#include "decode/picture.h"

namespace nyvorn::cli {

struct InputSettings {
    std::string binarize = "auto"; // auto, adaptive, otsu or threshold:N
    double windowMm = binarize::DefaultWindowMm;
    uint64_t maxPixels = decode::DefaultMaxPixels;

    // For the decoders: the pages will be made 1-bit, so grey is enough.
    decode::DecodeOptions decoding() const { return {maxPixels, true}; }
};

// --binarize, --threshold N (the same as --binarize threshold:N), --binarize-window and
// --max-pixels.
void addInputOptions(CLI::App& app, InputSettings& settings);

// What makeBilevel did, for the summary ("" and "null" for a page that was 1-bit already).
struct Binarization {
    std::string text; // "adaptive, window 47 x 47 px"
    std::string json; // {"method":"adaptive","window_px":[47,47]}
};

// Makes `page` 1-bit as the settings say (a 1-bit page stays as it is).
Binarization makeBilevel(Page& page, const InputSettings& settings);

} // namespace nyvorn::cli
