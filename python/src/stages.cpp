// The stages of `nyvorn clean` on a page buffer: the tool's own pipeline, given settings that
// Python names in the user's terms. Every stage function of the package runs through it with the
// other stages off, so each has exactly the tool's behaviour and defaults.
#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/pipeline.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

using cli::CleanSettings;

std::string choice(const py::handle value, const char* key, std::initializer_list<const char*> names) {
    const std::string s = value.cast<std::string>();
    for (const char* name : names)
        if (s == name) return s;
    std::string list;
    for (const char* name : names) list += (list.empty() ? "" : ", ") + std::string(name);
    throw std::invalid_argument(std::string(key) + " is " + s + "; it takes " + list);
}

double within(const py::handle value, const char* key, double low, double high) {
    const double v = value.cast<double>();
    if (!(v >= low && v <= high)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s must lie between %g and %g", key, low, high);
        throw std::invalid_argument(text);
    }
    return v;
}

template <class T>
T whole(const py::handle value, const char* key, int64_t low, int64_t high) {
    const int64_t v = value.cast<int64_t>();
    if (v < low || v > high)
        throw std::invalid_argument(std::string(key) + " must be a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
    return T(v);
}

const char* const units[] = {"px", "in100", "mm"};

// Fills the tool's settings from Python's; a key the pipeline does not know is a ValueError, so
// that the Python layer and this table cannot drift apart silently.
CleanSettings settingsFrom(const py::dict& given, int32_t& counter) {
    CleanSettings s;
    s.despeckle = s.deskew = s.lines = false;
    counter = 0;
    const int64_t i32 = std::numeric_limits<int32_t>::max(), u32 = std::numeric_limits<uint32_t>::max();
    for (auto [k, v] : given) {
        const std::string key = k.cast<std::string>();
        const char* name = key.c_str();
        // Stages and what the whole run does.
        if (key == "despeckle")
            s.despeckle = v.cast<bool>();
        else if (key == "deskew")
            s.deskew = v.cast<bool>();
        else if (key == "lines")
            s.lines = v.cast<bool>();
        else if (key == "detect_only")
            s.detectOnly = v.cast<bool>();
        else if (key == "report_box")
            s.showBoxes = v.cast<bool>();
        else if (key == "despeckle_mode")
            s.speck.mode = choice(
                v, name,
                {"0", "1", "2", "3", "4", "5", "components", "components-all", "components-fill", "off"});
        else if (key == "speck_size_mm")
            s.speck.speckSizeMm = within(v, name, 0, 100);
        else if (key == "speck_size_px")
            s.speck.speckSizePx = whole<uint32_t>(v, name, 0, 65535);
        else if (key == "speck_space_mm")
            s.speck.speckSpaceMm = within(v, name, 0, 100);
        else if (key == "margin_top")
            s.speck.top = whole<uint32_t>(v, name, 0, u32);
        else if (key == "margin_left")
            s.speck.left = whole<uint32_t>(v, name, 0, u32);
        else if (key == "margin_right")
            s.speck.right = whole<uint32_t>(v, name, 0, u32);
        else if (key == "margin_bottom")
            s.speck.bottom = whole<uint32_t>(v, name, 0, u32);
        else if (key == "margin_units")
            s.speck.units = choice(v, name, {units[0], units[1], units[2]});
        else if (key == "method")
            s.skew.method = choice(v, name, {"projection", "lines", "margin"});
        else if (key == "shear")
            s.skew.shear = choice(v, name, {"both", "horizontal", "vertical"});
        else if (key == "max_angle")
            s.skew.maxAngle = within(v, name, 0, 45);
        else if (key == "min_angle")
            s.skew.minAngle = within(v, name, 0, 45);
        else if (key == "min_confidence")
            s.skew.minConfidence = within(v, name, 0, 1);
        else if (key == "min_ink")
            s.skew.minInk = within(v, name, 0, 1);
        else if (key == "angle") {
            if (!v.is_none()) s.skew.angle = within(v, name, -45, 45);
        } else if (key == "target") {
            if (!v.is_none()) {
                const auto xy = v.cast<std::pair<int64_t, int64_t>>();
                if (xy.first < -i32 || xy.first > i32 || xy.second < -i32 || xy.second > i32)
                    throw std::invalid_argument("target lies beyond a page");
                s.skew.target = {int32_t(xy.first), int32_t(xy.second)};
            }
        } else if (key == "target_units")
            s.skew.units = choice(v, name, {units[0], units[1], units[2]});
        else if (key == "search_margin")
            s.skew.margin = whole<uint32_t>(v, name, 0, u32), s.skew.searchGiven = true;
        else if (key == "search_width")
            s.skew.searchWidth = whole<uint32_t>(v, name, 0, u32), s.skew.searchGiven = true;
        else if (key == "search_units")
            s.skew.searchUnits = choice(v, name, {units[0], units[1], units[2]}), s.skew.searchGiven = true;
        else if (key == "min_length_mm")
            s.line.minLengthMm = within(v, name, 0, 10000);
        else if (key == "max_thickness_mm")
            s.line.maxThicknessMm = within(v, name, 0, 100);
        else if (key == "max_thickness_px")
            s.line.maxThickness = whole<unsigned>(v, name, 0, 255);
        else if (key == "min_horizontal_px")
            s.line.params.MinHorizontalLength = whole<uint32_t>(v, name, 0, 65535);
        else if (key == "min_vertical_px")
            s.line.params.MinVerticalLength = whole<uint32_t>(v, name, 0, 65535);
        else if (key == "directions")
            s.line.directions = whole<unsigned>(v, name, 0, 3);
        else if (key == "keep_strokes")
            s.line.keepStrokes = v.cast<bool>() ? 1 : 0;
        else if (key == "passes")
            s.line.params.Passes = whole<uint32_t>(v, name, 0, 3);
        else if (key == "keep_touching")
            s.line.keepTouching = v.cast<bool>() ? 1 : 0;
        else if (key == "keep_pictures")
            s.line.keepPictures = v.cast<bool>() ? 1 : 0;
        else if (key == "keep_beams")
            s.line.keepBeams = v.cast<bool>() ? 1 : 0;
        else if (key == "stamp_text") {
            s.stamp.text = v.cast<std::string>();
            s.stampOn = s.stampOn || !s.stamp.text.empty();
        } else if (key == "counter") {
            if (!v.is_none()) counter = whole<int32_t>(v, name, 0, 99999999), s.counterOn = s.stampOn = true;
        } else if (key == "stamp_mode")
            s.stamp.mode = choice(v, name, {"text", "counter", "both"});
        else if (key == "stamp_x")
            s.stamp.x = whole<int32_t>(v, name, -i32, i32);
        else if (key == "stamp_y")
            s.stamp.y = whole<int32_t>(v, name, -i32, i32);
        else if (key == "stamp_units")
            s.stamp.units = choice(v, name, {units[0], units[1], units[2]});
        else if (key == "stamp_face")
            s.stamp.face = v.cast<std::string>();
        else if (key == "stamp_points")
            s.stamp.points = within(v, name, 0.5, 1000);
        else if (key == "stamp_bold")
            s.stamp.bold = v.cast<bool>();
        else if (key == "stamp_italic")
            s.stamp.italic = v.cast<bool>();
        else if (key == "stamp_underline")
            s.stamp.underline = v.cast<bool>();
        else if (key == "stamp_strikeout")
            s.stamp.strikeOut = v.cast<bool>();
        else if (key == "codeone_data")
            s.symbolData = v.cast<std::string>();
        else if (key == "codeone_version")
            s.symbol.version = v.cast<std::string>();
        else if (key == "codeone_module_size")
            s.symbol.moduleSize = whole<uint32_t>(v, name, 0, u32);
        else if (key == "codeone_append")
            s.symbol.append = v.cast<std::string>();
        else if (key == "codeone_header234")
            s.symbol.header234 = v.cast<bool>();
        else if (key == "codeone_byte_only")
            s.symbol.byteOnly = v.cast<bool>();
        else if (key == "codeone_x")
            s.symbolX = whole<int32_t>(v, name, -i32, i32);
        else if (key == "codeone_y")
            s.symbolY = whole<int32_t>(v, name, -i32, i32);
        else if (key == "codeone_units")
            s.symbolUnits = choice(v, name, {units[0], units[1], units[2]});
        else if (key == "codeone_right")
            s.symbolRight = v.cast<bool>();
        else if (key == "codeone_bottom")
            s.symbolBottom = v.cast<bool>();
        else
            throw std::invalid_argument("no stage of this build takes " + key);
    }
    return s;
}

py::dict reportOf(const cli::PageReport& r) {
    py::list stages;
    for (const cli::StageReport& s : r.stages)
        stages.append(py::make_tuple(s.name, s.ms, s.removed, s.added));
    py::dict d;
    d["stages"] = stages;
    d["measured"] = r.measured;
    d["angle"] = r.measured ? py::cast(r.skewDegrees) : py::none();
    d["confidence"] = r.confidence ? py::cast(*r.confidence) : py::none();
    d["skew_pair"] = py::make_tuple(r.skewDx, r.skewDy);
    d["straightened"] = r.straightened;
    d["note"] = r.skewNote;
    d["stamped"] = r.stamped;
    d["counter"] = r.counter;
    return d;
}

// Runs the chosen stages on the page (in place, or on a copy that is returned) and reports what
// each did. The pipeline counts the pixels of the stages it runs through a module's plain change
// (specks, lines, ...) but not of the deskew stage; `countChanges` adds the whole run's count,
// for registration, whose result is such a change.
py::tuple runStages(py::object pageObject, const py::dict& given, bool inPlace, bool countChanges) {
    PageBuffer& source = bufferOf(pageObject);
    if (source.page.bitsPerPixel != 1)
        throw py::type_error("the stages work on 1-bit pages; this one has " +
                             std::to_string(source.page.bitsPerPixel) +
                             " bits per pixel: make it 1-bit with nyvorn.binarize first");
    int32_t counter = 0;
    const CleanSettings settings = settingsFrom(given, counter);
    // The stages run on a copy, which replaces the page's pixels only when every stage succeeded:
    // a failure leaves an in-place page as it was, as a refused module call does.
    PageBuffer work;
    cli::PageReport report;
    std::string error;
    bool ok;
    cli::PixelChange change;
    {
        py::gil_scoped_release free;
        work.page = source.page;
        ok = cli::cleanPage(work.page, settings, counter, false, report, error);
        if (ok && countChanges) change = cli::comparePages(source.page, work.page);
        if (ok && inPlace)
            std::copy(work.page.pixels.begin(), work.page.pixels.end(), source.page.pixels.begin());
    }
    if (!ok) raiseFailure<std::invalid_argument>(error);
    py::dict d = reportOf(report);
    if (countChanges) d["changed"] = py::make_tuple(change.removed, change.added);
    return py::make_tuple(inPlace ? pageObject : py::cast(std::move(work)), d);
}

} // namespace

void registerStages(py::module_& m) {
    m.def("run_stages", &runStages, py::arg("page"), py::arg("settings"), py::arg("in_place") = false,
          py::arg("count_changes") = false,
          "Runs the clean pipeline's stages named in `settings` on a page buffer.");
    m.def("available_stages", &cli::availableStages);
}

} // namespace nyvorn::python
