// The despeckle stage's options, shared by `nyvorn despeckle` and `nyvorn clean`: the speck filter's
// mode and size and the four border margins, as NyDspk32's records.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/lengths.h"
#include "nyvorn/despeckle.h"

namespace nyvorn::cli {

struct DespeckleSettings {
    // NY_DSPK_* as a digit, "components" (marks up to the speck size that stand alone),
    // "components-all" (every mark up to the size), "components-fill" (as components, and holes
    // up to the size filled) or "off". The default is the component filter: on the page-quality
    // harness it loses almost no text at any resolution, where the 5 x 5 kernel (mode 1) loses 20 %
    // of it at 150 dpi and 4 % at 300 dpi, and it leaves fewer specks.
    std::string mode = "components";
    // The component filter's size: marks at most this wide and this tall go. 0.25 mm is 3 pixels
    // at 300 dpi, 6 at 600 and 1 at 150, where a period is 2 pixels wide.
    double speckSizeMm = 0.25;
    uint32_t speckSizePx = 3; // the same for pages that give no resolution
    // A speck goes only when no other ink lies this close to it: a period or an i's dot is closer
    // to its word than 1.5 mm, a speck in the margin or between paragraphs is not.
    double speckSpaceMm = 1.5;
    uint32_t top = 0, left = 0, right = 0, bottom = 0;
    std::string units = "px";

    bool components() const { return mode.rfind("components", 0) == 0; }
};

// Adds the options to `app`, each name after "--" starting with `prefix` ("" in the subcommand).
inline void addDespeckleOptions(CLI::App& app, DespeckleSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    app.add_option(p + "mode", s.mode,
                   "Speck filter: 5x5, 5x5-pinholes (pinholes filled too), 3x3, 3x3-pinholes, 5x5-rows and "
                   "3x3-rows (as the pinhole modes, rows below ink in full; also 0 to 5 in that order), "
                   "components (marks no larger than the "
                   "speck size with no other ink within the speck space go; strokes are never touched "
                   "and periods and dots beside letters stay), components-all (every mark no larger "
                   "than the speck size goes), components-fill (as components, and holes no larger than "
                   "the speck size are filled), or off")
        ->transform(CLI::Transformer(std::map<std::string, std::string>{{"5x5", "0"},
                                                                        {"5x5-pinholes", "1"},
                                                                        {"3x3", "2"},
                                                                        {"3x3-pinholes", "3"},
                                                                        {"5x5-rows", "4"},
                                                                        {"3x3-rows", "5"}},
                                     CLI::ignore_case))
        ->check(CLI::IsMember(
            {"0", "1", "2", "3", "4", "5", "components", "components-all", "components-fill", "off"}))
        ->capture_default_str();
    app.add_option(p + "speck-size", s.speckSizeMm,
                   "With the components modes: marks at most this many millimetres wide and tall are "
                   "specks (0.25 mm: 3 pixels at 300 dpi), converted at the page's horizontal resolution, "
                   "at least 1 pixel")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    app.add_option(p + "speck-space", s.speckSpaceMm,
                   "With components and components-fill: a speck goes only when no other ink lies within "
                   "this many millimetres of it (1.5 mm: farther than a period or an i's dot from its word); "
                   "on a page without a resolution, within twice the speck size")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    app.add_option(p + "speck-size-px", s.speckSizePx,
                   "The speck size in pixels for pages that give no resolution")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option(p + "top", s.top, "Margin to clear at the top");
    app.add_option(p + "left", s.left, "Margin to clear at the left");
    app.add_option(p + "right", s.right, "Margin to clear at the right");
    app.add_option(p + "bottom", s.bottom, "Margin to clear at the bottom");
    app.add_option(p + "units", s.units, "Unit of the margins: px, in100 (hundredths of an inch) or mm")
        ->check(CLI::IsMember({"px", "in100", "mm"}))
        ->capture_default_str();
}

// The speck size in pixels on a page of `xDpi` dots per inch (0: the page gives none), rounded,
// at least 1 on a page with a resolution.
inline uint16_t speckSizePixels(const DespeckleSettings& s, uint32_t xDpi) {
    const double px = xDpi ? std::max(1.0, millimetresToPixels(s.speckSizeMm, xDpi)) : double(s.speckSizePx);
    return uint16_t(std::min(px, 65535.0));
}

// The speck space as NyDspk32's multiple of the speck size (1 to 15), on a page of `xDpi` by `yDpi`
// dots per inch: the same multiple reaches across columns and rows, so it is taken on the coarser
// axis and reaches no farther than the space on either; 0 (twice the size) on a page without a
// resolution or with no space asked for.
inline uint8_t speckSpaceMultiple(const DespeckleSettings& s, uint32_t xDpi, uint32_t yDpi) {
    if (!xDpi || s.speckSpaceMm <= 0) return 0;
    const double space = millimetresToPixels(s.speckSpaceMm, yDpi ? std::min(xDpi, yDpi) : xDpi);
    return uint8_t(std::clamp(std::round(space / speckSizePixels(s, xDpi)), 1.0, 15.0));
}

// The record for one call: the speck filter when `filter`, the margins when `crop` (and any is set).
// The components modes give their size in pixels, so their record's Units is pixels: a record that
// also crops with margins in another unit would read them in pixels too, and
// despeckleRecordsFor() splits such a call in two.
inline DespeckleParams despeckleRecord(const DespeckleSettings& s, bool filter = true, bool crop = true,
                                       uint32_t xDpi = 0, uint32_t yDpi = 0) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = filter && s.mode != "off" ? 1 : 0;
    record.SpeckMode = s.mode == "off" || s.components() ? 1 : uint8_t(s.mode[0] - '0');
    record.Top = s.top, record.Left = s.left, record.Right = s.right, record.Bottom = s.bottom;
    record.Crop = crop && (s.top | s.left | s.right | s.bottom) != 0;
    record.Units = s.units == "mm"      ? NY_DSPK_MILLIMETRES
                   : s.units == "in100" ? NY_DSPK_HUNDREDTHS_INCH
                                        : NY_DSPK_PIXELS;
    if (filter && s.components()) {
        record.Components =
            uint8_t(NY_DSPK_REMOVE_COMPONENTS |
                    (s.mode == "components-all"
                         ? 0
                         : NY_DSPK_ALONE | NY_DSPK_ALONE_WITHIN(speckSpaceMultiple(s, xDpi, yDpi))) |
                    (s.mode == "components-fill" ? NY_DSPK_FILL_HOLES : 0));
        record.SpeckSize = speckSizePixels(s, xDpi);
        record.Units = NY_DSPK_PIXELS;
    }
    return record;
}

// Whether a call by `record` can turn paper into ink (fill pinholes or holes) as well as ink into
// paper. Margins are cleared to paper; the window modes 1, 3, 4 and 5 fill.
inline bool fillsPinholes(const DespeckleParams& record) {
    if (record.Despeckle != 1) return false;
    if (record.Components) return (record.Components & NY_DSPK_FILL_HOLES) != 0;
    return record.SpeckMode != NY_DSPK_5X5 && record.SpeckMode != NY_DSPK_3X3 && record.SpeckMode <= 5;
}

// The calls that clean one page of `xDpi` by `yDpi` dots per inch: one record, or the margins and then the
// component filter when their units differ. `count` gets 1 or 2.
inline void despeckleRecordsFor(const DespeckleSettings& s, uint32_t xDpi, uint32_t yDpi,
                                DespeckleParams (&records)[2], int& count) {
    records[0] = despeckleRecord(s, true, true, xDpi, yDpi);
    count = 1;
    if (records[0].Crop && s.components() && s.units != "px") {
        records[0] = despeckleRecord(s, false, true, xDpi, yDpi);
        records[1] = despeckleRecord(s, true, false, xDpi, yDpi);
        count = 2;
    }
}

} // namespace nyvorn::cli
