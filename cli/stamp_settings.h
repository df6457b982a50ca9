// The stamp stage's options, shared by `nyvorn stamp` and `nyvorn clean`: what NyStmp32 prints,
// where, and in which face.
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include "nyvorn/stamp.h"

namespace nyvorn::cli {

struct StampSettings {
    std::string text;
    std::string mode; // text, counter, both; empty: from what was given
    int32_t x = 0, y = 0;
    std::string units = "px";
    std::string face;
    double points = 12;
    bool bold = false, italic = false, underline = false, strikeOut = false;
};

inline void addStampOptions(CLI::App& app, StampSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    app.add_option(p + "text", s.text, "Text to stamp (at most 63 characters are used)");
    app.add_option(p + "mode", s.mode,
                   "What to print: text, counter or both (text, two spaces, counter); by default whatever "
                   "was given")
        ->check(CLI::IsMember({"text", "counter", "both"}));
    app.add_option(p + "x", s.x, "Left edge of the text box");
    app.add_option(p + "y", s.y, "Top edge of the text box (0 is the top row)");
    app.add_option(p + "units", s.units, "Unit of the position: px, in100 (hundredths of an inch) or mm")
        ->check(CLI::IsMember({"px", "in100", "mm"}));
    app.add_option(p + "font", s.face, "Face name (default Arial or its installed equivalent)");
    app.add_option(p + "size", s.points, "Character cell height in points; 0 is the system font")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_flag(p + "bold", s.bold, "Bold face");
    app.add_flag(p + "italic", s.italic, "Italic face");
    app.add_flag(p + "underline", s.underline, "Underlined");
    app.add_flag(p + "strikeout", s.strikeOut, "Struck out");
}

// The record (drawing and measuring) for `counter`, when `withCounter`.
inline StampParams stampRecord(const StampSettings& s, bool withCounter, int32_t counter) {
    StampParams r;
    NyStampInit32(&r, sizeof r);
    r.Flags = NY_STAMP_DRAW | NY_STAMP_MEASURE;
    const std::string mode = !s.mode.empty() ? s.mode
                             : withCounter   ? (s.text.empty() ? "counter" : "both")
                                             : "text";
    r.TextMode = mode == "counter" ? NY_STAMP_MODE_COUNTER
                 : mode == "both"  ? NY_STAMP_MODE_TEXT_AND_COUNTER
                                   : NY_STAMP_MODE_TEXT;
    std::strncpy(r.Text, s.text.c_str(), sizeof r.Text - 1);
    std::strncpy(r.FaceName, s.face.c_str(), sizeof r.FaceName - 1);
    r.Counter = counter;
    r.TextLeft = s.x, r.TextTop = s.y;
    r.Units = s.units == "mm"      ? NY_STAMP_UNITS_MILLIMETRES
              : s.units == "in100" ? NY_STAMP_UNITS_HUNDREDTHS_INCH
                                   : NY_STAMP_UNITS_PIXELS;
    r.FontSize = int32_t(std::lround(s.points * 1000 / 72));
    r.Style = (s.bold ? NY_STAMP_BOLD : 0) | (s.italic ? NY_STAMP_ITALIC : 0) |
              (s.underline ? NY_STAMP_UNDERLINE : 0) | (s.strikeOut ? NY_STAMP_STRIKEOUT : 0);
    return r;
}

} // namespace nyvorn::cli
