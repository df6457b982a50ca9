// The deskew stage's options, shared by `nyvorn deskew` and `nyvorn clean`: how NySkew32 measures
// and straightens, registration, and the safety rules that leave a page alone when the measure is
// not to be trusted.
//
// Sign convention: an angle is positive when the page's content is turned clockwise as seen on the
// screen (its right side lower than its left). Straightening turns it back by the same angle. The
// module's pair (SkewDx, SkewDy) is the text lines' slope in pixels: they fall -SkewDx rows every
// SkewDy pixels to the right, which is how the shears apply it. The angle is that slope in physical
// units, -atan((SkewDx / yDpi) / (SkewDy / xDpi)), so pages with different horizontal and
// vertical resolutions (fax pages) are measured and turned correctly.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "nyvorn/skew.h"

namespace nyvorn::cli {

struct SkewSettings {
    std::string method = "projection";
    std::string shear = "both";
    std::string searchUnits = "in100";
    uint32_t margin = 0, searchWidth = 400;
    std::vector<int32_t> target; // registration point X,Y in `units`
    std::string targetText;      // the option as given
    std::string units = "px";
    double maxAngle = 5.0;       // larger measured corrections are refused
    double minAngle = 0.05;      // smaller ones are not worth a rotation
    double minInk = 0.001;       // pages with less ink than this share of their pixels are left alone
    double minConfidence = 0.3;  // the projection method's measures below this are not trusted
    bool searchGiven = false;    // --margin, --search-width or --search-units was given
    std::optional<double> angle; // apply this angle instead of measuring
};

inline uint8_t skewUnitCode(const std::string& units) {
    return units == "in100" ? 1 : units == "mm" ? 2 : 0;
}

// "X,Y" as two numbers; empty when the text is not such a pair. (A list option with a delimiter
// would also swallow the positional arguments that follow it.)
inline std::vector<int32_t> parsePair(const std::string& text) {
    int x = 0, y = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &end) != 2) return {};
    return {x, y};
}

inline CLI::Validator pairCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parsePair(text).empty() ? "expected two numbers X,Y: " + text : std::string();
        },
        "X,Y");
}

inline void addSkewOptions(CLI::App& app, SkewSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    app.add_option(p + "method", s.method,
                   "How to measure: projection (the dominant direction of text, rules and columns, to "
                   "hundredths of a degree, with a confidence), lines (text lines) or margin (left margin)")
        ->check(CLI::IsMember({"projection", "lines", "margin"}))
        ->capture_default_str();
    app.add_option("--min-confidence", s.minConfidence,
                   "Leave the page unrotated when the projection method's confidence (0 to 1) is lower")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option(p + "shear", s.shear, "Shears to apply: both, horizontal or vertical")
        ->check(CLI::IsMember({"both", "horizontal", "vertical"}))
        ->capture_default_str();
    auto given = [&s](const std::string&) { s.searchGiven = true; };
    app.add_option(p + "margin", s.margin, "Border distance that the margin search and registration skip")
        ->each(given);
    app.add_option(p + "search-width", s.searchWidth, "Width of the band searched for the left margin")
        ->each(given)
        ->capture_default_str();
    app.add_option(p + "search-units", s.searchUnits,
                   "Unit of the margin and search width: px, in100, mm (pages without a resolution take the "
                   "default band as 1200 px)")
        ->check(CLI::IsMember({"px", "in100", "mm"}))
        ->each(given)
        ->capture_default_str();
    app.add_option(p + "register", s.targetText, "Move the content's top-left corner to X,Y")
        ->each([&s](const std::string& text) { s.target = parsePair(text); })
        ->check(pairCheck());
    app.add_option(p + "units", s.units, "Unit of the registration point: px, in100, mm")
        ->check(CLI::IsMember({"px", "in100", "mm"}))
        ->capture_default_str();
    app.add_option("--max-angle", s.maxAngle,
                   "Refuse measured corrections larger than this many degrees (the page is left as it is)")
        ->check(CLI::Range(0.0, 45.0))
        ->capture_default_str();
    app.add_option("--min-angle", s.minAngle, "Skip measured corrections smaller than this many degrees")
        ->check(CLI::Range(0.0, 45.0))
        ->capture_default_str();
    app.add_option("--angle", s.angle,
                   "Straighten by this angle instead of measuring (degrees, positive: the page is turned "
                   "clockwise)")
        ->check(CLI::Range(-45.0, 45.0));
}

// The record with everything but Operations and the pair filled in.
inline SkewParams skewRecord(const SkewSettings& s) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Method = s.method == "margin"  ? NY_SKEW_METHOD_MARGIN
               : s.method == "lines" ? NY_SKEW_METHOD_LINES
                                     : NY_SKEW_METHOD_PROJECTION;
    p.ShearMode = s.shear == "horizontal" ? NY_SKEW_SHEAR_HORIZONTAL
                  : s.shear == "vertical" ? NY_SKEW_SHEAR_VERTICAL
                                          : NY_SKEW_SHEAR_BOTH;
    p.SearchUnits = skewUnitCode(s.searchUnits);
    p.Margin = s.margin;
    p.SearchWidth = s.searchWidth;
    p.Units = skewUnitCode(s.units);
    if (s.target.size() == 2) p.TargetX = s.target[0], p.TargetY = s.target[1];
    return p;
}

// The record for a page without a resolution: lengths in inches or millimetres that the user did
// not ask for become pixels (the margin method's default band of 4 inches is 1200 pixels, as at
// 300 dpi). False when a length the user gave, or the registration point, needs the resolution.
inline bool recordWithoutResolution(const SkewSettings& s, SkewParams& p) {
    if (p.Units != 0 && s.target.size() == 2) return false;
    if (p.SearchUnits == 0 || (p.Margin == 0 && p.Method != NY_SKEW_METHOD_MARGIN)) {
        p.SearchUnits = 0;
        return true;
    }
    if (s.searchGiven) return false;
    p.SearchUnits = 0;
    p.SearchWidth = p.SearchWidth * 3;
    return true;
}

// The angle of a pair in pixels, in degrees (see the sign convention above). Resolutions of 0 count
// as square pixels.
inline double skewDegrees(int32_t dx, int32_t dy, uint32_t xDpi, uint32_t yDpi) {
    const double rows = xDpi && yDpi ? double(yDpi) : 1.0, pixels = xDpi && yDpi ? double(xDpi) : 1.0;
    return -std::atan2(double(dx) / rows, double(dy) / pixels) * 180.0 / M_PI;
}

// A pair in pixels that straightens a page turned by `degrees`.
inline void skewPair(double degrees, uint32_t xDpi, uint32_t yDpi, int32_t& dx, int32_t& dy) {
    dy = 8192;
    const double rowsPerPixel = xDpi && yDpi ? double(yDpi) / double(xDpi) : 1.0;
    dx = int32_t(std::lround(-std::tan(degrees * M_PI / 180.0) * dy * rowsPerPixel));
}

} // namespace nyvorn::cli
