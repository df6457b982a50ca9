#include "cli/page_input.h"

#include <cstdio>

namespace nyvorn::cli {

void addInputOptions(CLI::App& app, InputSettings& s) {
    auto* method =
        app.add_option(
               "--binarize", s.binarize,
               "How grey and colour pages become 1-bit: auto (adaptive; 1-bit pages stay as they are), "
               "adaptive (local mean and contrast against the local paper, for uneven light and "
               "faint print), otsu (one threshold from the page's histogram) or threshold:N (levels "
               "below N, 0-256, become ink)")
            ->check([](const std::string& text) {
                binarize::Options options;
                std::string error;
                return binarize::parseMethod(text, options, error) ? std::string() : error;
            })
            ->capture_default_str();
    auto* level = app.add_option_function<int>(
                         "--threshold", [&s](int n) { s.binarize = "threshold:" + std::to_string(n); },
                         "The same as --binarize threshold:N")
                      ->check(CLI::Range(0, 256));
    level->excludes(method);
    app.add_option("--binarize-window", s.windowMm,
                   "Side of the adaptive method's window in millimetres (300 dpi assumed on pages that "
                   "give no resolution)")
        ->check(CLI::Range(0.5, 100.0))
        ->capture_default_str();
    app.add_option("--max-pixels", s.maxPixels,
                   "Refuse pictures that declare more pixels than this, before reading them (the default "
                   "fits A0 at 600 dpi)")
        ->check(CLI::Range(uint64_t(1), uint64_t(1) << 40))
        ->capture_default_str();
}

Binarization makeBilevel(Page& page, const InputSettings& s) {
    if (page.bitsPerPixel == 1) return {"", "null"};
    binarize::Options options;
    std::string error;
    binarize::parseMethod(s.binarize, options, error); // checked when the options were parsed
    options.windowMm = s.windowMm;
    Page out;
    out.allocate(page.width, page.height, 1);
    out.xDpi = page.xDpi, out.yDpi = page.yDpi;
    const binarize::Outcome outcome = binarize::binarize(
        {page.pixels.data(), page.width, page.height, page.stride, page.bitsPerPixel, page.xDpi, page.yDpi},
        out.pixels.data(), out.stride, options);
    page = std::move(out);
    return {outcome.describe(), outcome.json()};
}

} // namespace nyvorn::cli
