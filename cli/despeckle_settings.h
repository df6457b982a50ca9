// The despeckle stage's options, shared by `nyvorn despeckle` and `nyvorn clean`: the speck filter's
// mode and the four border margins, as NyDspk32's record.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "nyvorn/despeckle.h"

namespace nyvorn::cli {

struct DespeckleSettings {
    std::string mode = "1"; // NY_DSPK_* as a digit, or "off"
    uint32_t top = 0, left = 0, right = 0, bottom = 0;
    std::string units = "px";
};

// Adds the options to `app`, each name after "--" starting with `prefix` ("" in the subcommand).
inline void addDespeckleOptions(CLI::App& app, DespeckleSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    app.add_option(p + "mode", s.mode,
                   "Speck filter: 0 (5x5), 1 (5x5 and pinholes), 2 (3x3), 3 (3x3 and pinholes), "
                   "4 and 5 (as 1 and 3, rows below ink in full), or off")
        ->check(CLI::IsMember({"0", "1", "2", "3", "4", "5", "off"}))
        ->capture_default_str();
    app.add_option(p + "top", s.top, "Margin to clear at the top");
    app.add_option(p + "left", s.left, "Margin to clear at the left");
    app.add_option(p + "right", s.right, "Margin to clear at the right");
    app.add_option(p + "bottom", s.bottom, "Margin to clear at the bottom");
    app.add_option(p + "units", s.units, "Unit of the margins: px, in100 (hundredths of an inch) or mm")
        ->check(CLI::IsMember({"px", "in100", "mm"}))
        ->capture_default_str();
}

// The record for one call: the speck filter when `filter`, the margins when `crop` (and any is set).
inline DespeckleParams despeckleRecord(const DespeckleSettings& s, bool filter = true, bool crop = true) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = filter && s.mode != "off" ? 1 : 0;
    record.SpeckMode = s.mode == "off" ? 1 : uint8_t(s.mode[0] - '0');
    record.Top = s.top, record.Left = s.left, record.Right = s.right, record.Bottom = s.bottom;
    record.Crop = crop && (s.top | s.left | s.right | s.bottom) != 0;
    record.Units = s.units == "mm"      ? NY_DSPK_MILLIMETRES
                   : s.units == "in100" ? NY_DSPK_HUNDREDTHS_INCH
                                        : NY_DSPK_PIXELS;
    return record;
}

} // namespace nyvorn::cli
