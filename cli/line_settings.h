// The line stage's options, shared by `nyvorn lines` and `nyvorn clean`: every field of NyLine32's
// record.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "nyvorn/line.h"

namespace nyvorn::cli {

struct LineSettings {
    LineParams params{};
    // Typed copies of the record's narrow fields, which CLI11 reads as numbers.
    unsigned directions = 0, keepStrokes = 1;

    LineSettings() {
        NyLineInit32(&params, sizeof params);
        directions = params.LongLineDirections, keepStrokes = params.KeepStrokes;
    }
    // The record with the narrow fields filled in.
    LineParams record() const {
        LineParams p = params;
        p.LongLineDirections = uint8_t(directions);
        p.KeepStrokes = uint8_t(keepStrokes);
        return p;
    }
};

inline void addLineOptions(CLI::App& app, LineSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    auto& r = s.params;
    app.add_option(p + "min-horizontal", r.MinHorizontalLength,
                   "A horizontal line must be longer than this many pixels (MinHorizontalLength)")
        ->capture_default_str();
    app.add_option(p + "min-vertical", r.MinVerticalLength,
                   "A vertical line must be longer than this many pixels (MinVerticalLength)")
        ->capture_default_str();
    app.add_option(p + "directions", s.directions,
                   "Long-line pass: 1 horizontal, 2 vertical, 3 or 0 both (LongLineDirections)")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option(
           p + "keep-strokes", s.keepStrokes,
           "Long-line pass: 1 keeps the strokes that cross a removed line, 0 erases them (KeepStrokes)")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option(p + "long-line-ratio", r.LongLineRatio,
                   "Long-line pass: least length / thickness (LongLineRatio)")
        ->capture_default_str();
    app.add_option(p + "fragment-ratio", r.FragmentRatio,
                   "Fragment pass: least length / thickness (FragmentRatio)")
        ->capture_default_str();
    app.add_option(p + "passes", r.Passes, "1 fragment pass, 2 long-line pass, 3 both, 0 none (Passes)")
        ->capture_default_str();
    app.add_option(p + "min-run", r.MinRunLength,
                   "Fragment pass: a run must be longer than this many pixels (MinRunLength)")
        ->capture_default_str();
    app.add_option(p + "length", r.Length,
                   "Bytes of the record the module reads (Length); 20 or less runs only the long-line pass")
        ->check(CLI::Range(0, 32))
        ->capture_default_str();
}

} // namespace nyvorn::cli
