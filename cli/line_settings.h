// The line stage's options, shared by `nyvorn lines` and `nyvorn clean`: every field of NyLine32's
// record, and the sizes in millimetres that decide what a rule is on each page.
//
// A rule is long and thin for the page's resolution: at least an inch long and at most a
// millimetre thick, whatever the dpi. So the least length and the greatest thickness are given in
// millimetres and turned into pixels with each page's own resolution (horizontal lengths and
// vertical thicknesses by the vertical resolution's axis, as they lie); a page that does not say
// its resolution gets the pixel values of the record options instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/lengths.h"
#include "nyvorn/line.h"

namespace nyvorn::cli {

struct LineSettings {
    LineParams params{};
    // Typed copies of the record's narrow fields, which CLI11 reads as numbers.
    unsigned directions = 0, keepStrokes = 1, maxThickness = 0;
    // Options: what is kept that the record's defaults would take (all three by default).
    unsigned keepTouching = 1, keepPictures = 1, keepBeams = 1;
    // Physical sizes; 0 leaves the pixel fields of the record as they are.
    double minLengthMm = 25.4;   // a rule is longer than an inch
    double maxThicknessMm = 1.0; // and no thicker than a millimetre

    LineSettings() {
        NyLineInit32(&params, sizeof params);
        directions = params.LongLineDirections, keepStrokes = params.KeepStrokes;
        maxThickness = params.MaxThickness;
        // The long-line pass alone: the fragment pass takes every run between its two lengths and
        // keeps no crossing stroke, which on the harness's pages cost most of the text it lost.
        params.Passes = NY_LINE_LONG_LINE_PASS;
    }

    static uint32_t pixels(double mm, uint32_t dpi) { return uint32_t(millimetresToPixels(mm, dpi)); }

    // The record for a page of this resolution (0: it does not say, the pixel fields apply).
    LineParams record(uint32_t xDpi = 0, uint32_t yDpi = 0) const {
        LineParams p = params;
        p.LongLineDirections = uint8_t(directions);
        p.KeepStrokes = uint8_t(keepStrokes);
        p.MaxThickness = uint8_t(maxThickness);
        p.Options =
            uint8_t((keepTouching ? NY_LINE_KEEP_TOUCHING : 0) | (keepPictures ? NY_LINE_KEEP_PICTURES : 0) |
                    (keepBeams ? NY_LINE_KEEP_BEAMS : 0));
        if (yDpi == 0) yDpi = xDpi;
        if (xDpi == 0 || yDpi == 0) return p;
        // The record's lengths are 16-bit and its thickness 8-bit.
        if (minLengthMm > 0) {
            p.MinHorizontalLength = std::min<uint32_t>(pixels(minLengthMm, xDpi), 0xFFFF);
            p.MinVerticalLength = std::min<uint32_t>(pixels(minLengthMm, yDpi), 0xFFFF);
        }
        if (maxThicknessMm > 0)
            p.MaxThickness =
                uint8_t(std::clamp<uint32_t>(pixels(maxThicknessMm, std::max(xDpi, yDpi)), 1, 255));
        return p;
    }
};

inline void addLineOptions(CLI::App& app, LineSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    auto& r = s.params;
    app.add_option(p + "min-length", s.minLengthMm,
                   "A line must be longer than this many millimetres to be removed (default one inch, "
                   "25.4 mm), counted with the page's resolution; 0, or a page without a resolution, "
                   "takes --" +
                       prefix + "min-horizontal and --" + prefix + "min-vertical in pixels")
        ->check(CLI::Range(0.0, 10000.0))
        ->capture_default_str();
    app.add_option(p + "max-thickness", s.maxThicknessMm,
                   "Wherever a line is thicker than this many millimetres it is kept (default 1 mm): "
                   "bold type, beams, photos and reversed boxes on a rule stay; 0, or a page without "
                   "a resolution, takes --" +
                       prefix + "max-thickness-px")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    app.add_option(p + "max-thickness-px", s.maxThickness,
                   "The same in pixels, for pages without a resolution; 0 removes lines of any "
                   "thickness")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option(p + "min-horizontal", r.MinHorizontalLength,
                   "A horizontal line must be longer than this many pixels")
        ->capture_default_str();
    app.add_option(p + "min-vertical", r.MinVerticalLength,
                   "A vertical line must be longer than this many pixels")
        ->capture_default_str();
    app.add_option(p + "directions", s.directions,
                   "Long-line pass: the lines removed: horizontal, vertical or both (also 1, 2, 3 or 0)")
        ->transform(CLI::Transformer(
            std::map<std::string, std::string>{{"horizontal", "1"}, {"vertical", "2"}, {"both", "3"}},
            CLI::ignore_case))
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option(p + "keep-strokes", s.keepStrokes,
                   "Long-line pass: 1 keeps the strokes that cross a removed line, 0 erases them")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    app.add_option(p + "keep-touching", s.keepTouching,
                   "Long-line pass: 1 keeps what touches a removed line and reaches beyond its edge (the "
                   "feet of digits on a rule, letters on an underline, note heads on a staff) and what "
                   "crosses it however little (a comma's tail, a descender through a rule under the "
                   "baseline), 0 takes the line's edge rows whole")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
    app.add_option(p + "keep-pictures", s.keepPictures,
                   "Long-line pass: 1 keeps the pieces of lines with ink close along both sides, the rows of "
                   "dark halftone photos and hatching, and the outermost row of a dark area, 0 takes "
                   "them as rules")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
    app.add_option(p + "keep-beams", s.keepBeams,
                   "Long-line pass: 1 keeps the beams of printed music (bars whose two ends meet thin note "
                   "stems), 0 takes them as rules when they are long and thin enough")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
    app.add_option(p + "long-line-ratio", r.LongLineRatio, "Long-line pass: least length / thickness")
        ->capture_default_str();
    app.add_option(p + "fragment-ratio", r.FragmentRatio, "Fragment pass: least length / thickness")
        ->capture_default_str();
    app.add_option(
           p + "passes", r.Passes,
           "fragment, long-line, both or none (also 1, 2, 3, 0); by default the long-line pass alone, "
           "which keeps the strokes crossing a rule")
        ->transform(CLI::Transformer(
            std::map<std::string, std::string>{
                {"fragment", "1"}, {"long-line", "2"}, {"both", "3"}, {"none", "0"}},
            CLI::ignore_case))
        ->capture_default_str();
    app.add_option(p + "min-run", r.MinRunLength, "Fragment pass: a run must be longer than this many pixels")
        ->capture_default_str();
    app.add_option(p + "length", r.Length,
                   "For settings made for the module's first version: how much of them it reads (0 to 32; "
                   "20 or less runs only the long-line pass); leave it as it is")
        ->check(CLI::Range(0, 32))
        ->capture_default_str();
}

} // namespace nyvorn::cli
