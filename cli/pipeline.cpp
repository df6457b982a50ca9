// The clean pipeline: each stage is one call of a module's plain entry form on the page as the
// previous stage left it. Each stage reports what it changed by what it does: a stage that only
// clears ink (margins, specks, rules) reports the ink it took away, the page's ink counted after it
// against the count carried from the stage before, with no copy of the page; a stage that paints
// both ways (pinhole filling, a stamp, a symbol) is compared with the page as it was.
#include "cli/pipeline.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/command.h"

namespace nyvorn::cli {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string statusError(const char* module, uint32_t status) {
    return std::string(module) + " status " + std::to_string(status) + " (" + statusMeaning(module, status) +
           (status == 27 ? "; add --dpi N" : "") + ")";
}

// How a stage can change a page: what it reports follows from it.
enum class StageEffect {
    ClearsInk, // ink becomes paper, never the other way
    Paints,    // either way
};

// Runs `call` on the page as stage `name`, timing it and reporting what it changed. `ink` carries the
// page's ink count between stages (empty when a stage left it unknown).
template <class Call>
bool runStage(const char* name, StageEffect effect, Page& page, bool keepPicture,
              std::optional<uint64_t>& ink, PageReport& report, std::string& error, Call call) {
    StageReport stage;
    stage.name = name;
    PageChangeCount count(page, effect == StageEffect::ClearsInk, keepPicture, ink);
    const auto start = Clock::now();
    ImageDescriptor d = page.descriptor();
    if (report.showBoxes) d.XResolution &= ~NY_QUIET;
    if (!call(d, error)) return false;
    stage.ms = msSince(start);
    const PixelChange change = count.finish(page, keepPicture ? &stage.removedPicture : nullptr);
    stage.removed = change.removed;
    stage.added = change.added;
    report.stages.push_back(std::move(stage));
    return true;
}

// The deskew stage's decision, made on the page as read: what to straighten by, or why not.
struct SkewDecision {
    SkewParams record{};
    bool straighten = false;
    double ms = 0;
};

// Measures the skew (or takes the given angle) and decides, by the safety rules of skew_settings.h,
// whether the page is to be straightened.
bool measureSkew(Page& page, const CleanSettings& s, PageReport& report, SkewDecision& decision,
                 std::string& error) {
    const SkewSettings& k = s.skew;
    const auto start = Clock::now();
    SkewParams& p = decision.record;
    p = skewRecord(k);
    if (page.xDpi == 0 && !recordWithoutResolution(k, p)) {
        error = resolutionNeeded(k.target.size() == 2 ? "a registration point" : "a margin or search band");
        return false;
    }
    const bool pairInPixels = p.Units == 0;
    const uint32_t xDpi = pairInPixels ? page.xDpi : 0, yDpi = pairInPixels ? page.yDpi : 0;
    if (k.angle) {
        report.measured = true;
        report.skewDegrees = *k.angle;
        p.Units = 0; // the pair below is in pixels; registration then takes its point in pixels too
        skewPair(*k.angle, page.xDpi, page.yDpi, p.SkewDx, p.SkewDy);
        decision.straighten = *k.angle != 0;
        decision.ms = msSince(start);
        return true;
    }
    const uint64_t pixels = uint64_t(page.width) * uint64_t(page.height);
    // Only whether the page reaches the least ink matters, so the count stops there: on a page of
    // text that is within its first lines, which keeps the check far below the measuring's time.
    const double least = k.minInk * double(pixels);
    if (double(inkPixels(page, uint64_t(std::ceil(least)))) < least) {
        report.skewNote = "blank or sparse page, left unrotated";
        decision.ms = msSince(start);
        return true;
    }
    p.Operations = NY_SKEW_DETECT;
    ImageDescriptor d = page.descriptor();
    if (s.showBoxes) d.XResolution &= ~NY_QUIET;
    // Detection writes no pixel, so the page as read is measured in place.
    const uint16_t status = NySkew32(&d, &p);
    decision.ms = msSince(start);
    if (status != 0) {
        error = statusError("NySkew32", status);
        return false;
    }
    if (p.SkewDy <= 0 || std::abs(p.SkewDx) > p.SkewDy) {
        report.skewNote = "no usable skew found, left unrotated";
        return true;
    }
    report.measured = true;
    report.skewDx = p.SkewDx, report.skewDy = p.SkewDy;
    report.skewDegrees = skewDegrees(p.SkewDx, p.SkewDy, xDpi, yDpi);
    if (p.Method == NY_SKEW_METHOD_PROJECTION) report.confidence = p.Confidence / 1000.0;
    const double size = std::fabs(report.skewDegrees);
    char note[160];
    if (report.confidence && *report.confidence < k.minConfidence) {
        std::snprintf(note, sizeof note, "below --min-confidence %.2f, left unrotated", k.minConfidence);
        report.skewNote = note;
    } else if (size > k.maxAngle) {
        std::snprintf(note, sizeof note, "beyond --max-angle %.2f, left unrotated", k.maxAngle);
        report.skewNote = note;
    } else if (size < k.minAngle) {
        std::snprintf(note, sizeof note, "below --min-angle %.2f, not rotated", k.minAngle);
        report.skewNote = note;
    } else {
        decision.straighten = p.SkewDx != 0;
    }
    return true;
}

// Straightens (and registers, when asked) as decided.
bool applySkew(Page& page, const CleanSettings& s, SkewDecision& decision, PageReport& report,
               std::string& error) {
    StageReport stage;
    stage.name = "deskew";
    const auto start = Clock::now();
    SkewParams& p = decision.record;
    const bool registers = s.skew.target.size() == 2;
    if (!s.detectOnly && (decision.straighten || registers)) {
        if (!decision.straighten) p.SkewDx = 0, p.SkewDy = 0; // the module's level pair
        p.Operations = uint8_t(NY_SKEW_STRAIGHTEN | (registers ? NY_SKEW_REGISTER : 0));
        ImageDescriptor d = page.descriptor();
        if (s.showBoxes) d.XResolution &= ~NY_QUIET;
        const uint16_t status = NySkew32(&d, &p);
        if (status != 0) {
            error = statusError("NySkew32", status);
            return false;
        }
        report.straightened = decision.straighten;
    }
    stage.ms = decision.ms + msSince(start);
    report.stages.push_back(std::move(stage));
    return true;
}

} // namespace

std::string resolutionNeeded(const char* what) {
    return std::string(what) +
           " in inches or millimetres needs the page's resolution, which the file does not "
           "give: add --dpi N";
}

void addCleanStageOptions(CLI::App& app, CleanSettings& s) {
    {
        auto* g = app.add_option_group("Despeckle", "Border margins and specks (NyDspk32)");
        g->add_flag("!--no-despeckle", s.despeckle, "Leave margins and specks alone");
        addDespeckleOptions(*g, s.speck, "despeckle-");
    }
    {
        auto* g = app.add_option_group("Deskew", "Skew measured and straightened (NySkew32)");
        g->add_flag("!--no-deskew", s.deskew, "Neither measure nor straighten");
        addSkewOptions(*g, s.skew, "deskew-");
    }
    {
        auto* g = app.add_option_group("Lines", "Ruled lines removed (NyLine32)");
        g->add_flag("!--no-lines", s.lines, "Leave ruled lines alone");
        addLineOptions(*g, s.line, "lines-");
    }
    {
        auto* g = app.add_option_group("Stamp", "A text and/or a counter stamped into each page (NyStmp32)");
        addStampOptions(*g, s.stamp, "stamp-");
        g->add_option("--counter-start", s.counterStart,
                      "Stamp a counter: the first page gets this number, the next pages in input order the "
                      "following ones, whatever --jobs is")
            ->each([&s](const std::string&) { s.counterOn = true; });
    }
    {
        auto* g = app.add_option_group("Code One", "A Code One symbol painted into each page (Ny5w32)");
        g->add_option("--codeone-data", s.symbolData,
                      "Bytes to encode; {counter} becomes the page's counter (eight digits)");
        addCodeOneOptions(*g, s.symbol, "codeone-");
        g->add_option("--codeone-x", s.symbolX, "Left edge of the area the symbol goes into");
        g->add_option("--codeone-y", s.symbolY, "Top edge of that area (0 is the top row)");
        g->add_option("--codeone-units", s.symbolUnits, "Unit of the position: px, in100 or mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}))
            ->capture_default_str();
        g->add_flag("--codeone-right", s.symbolRight, "Against the right edge of the page");
        g->add_flag("--codeone-bottom", s.symbolBottom, "Against the bottom edge of the page");
    }
    (void)app, (void)s;
}

std::string availableStages() {
    std::string stages;
    auto add = [&](const char* name) { stages += stages.empty() ? name : std::string(" ") + name; };
    add("despeckle");
    add("deskew");
    add("lines");
    add("stamp");
    add("codeone");
    (void)add;
    return stages.empty() ? "none" : stages;
}

bool selectStages(const std::string& list, CleanSettings& s, std::string& error) {
    s.despeckle = s.deskew = s.lines = false;
    const std::string available = " " + availableStages() + " ";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name == "none" || name.empty()) continue;
        if (name == "stamp" || name == "codeone" || available.find(" " + name + " ") == std::string::npos) {
            error = "--stages: " + name + " is not a stage of this build (" + availableStages() +
                    "; the stamp runs when --stamp-text or --counter-start is given, the symbol with "
                    "--codeone-data)";
            return false;
        }
        if (name == "despeckle") s.despeckle = true;
        if (name == "deskew") s.deskew = true;
        if (name == "lines") s.lines = true;
    }
    return true;
}

bool cleanPage(Page& page, const CleanSettings& s, int32_t counter, bool keepPictures, PageReport& report,
               std::string& error) {
    (void)counter, (void)keepPictures;
    const bool changes = !s.detectOnly;
    report.showBoxes = s.showBoxes;
    std::optional<uint64_t> ink; // the page's ink, while the stages keep it known
    // The skew is measured on the page as read: despeckling smooths small pages into false slopes.
    SkewDecision skew;
    if (s.deskew && !measureSkew(page, s, report, skew, error)) return false;
    if (s.despeckle && changes) {
        const DespeckleParams crop = despeckleRecord(s.speck, false, true);
        if (crop.Crop && !runStage("borders", StageEffect::ClearsInk, page, keepPictures, ink, report, error,
                                   [&](ImageDescriptor& d, std::string& e) {
                                       const uint16_t status = NyDspk32(&d, &crop);
                                       if (status != 0) e = statusError("NyDspk32", status);
                                       return status == 0;
                                   }))
            return false;
        const DespeckleParams filter = despeckleRecord(s.speck, true, false, page.xDpi, page.yDpi);
        if (filter.Despeckle &&
            !runStage("specks", fillsPinholes(filter) ? StageEffect::Paints : StageEffect::ClearsInk, page,
                      keepPictures, ink, report, error, [&](ImageDescriptor& d, std::string& e) {
                          const uint16_t status = NyDspk32(&d, &filter);
                          if (status != 0) e = statusError("NyDspk32", status);
                          return status == 0;
                      }))
            return false;
    }
    if (s.deskew && !applySkew(page, s, skew, report, error)) return false;
    ink.reset(); // turning and registering move ink past the edges and round it: counted anew
    if (s.lines && changes) {
        const LineParams record = s.line.record(page.xDpi, page.yDpi);
        if (!runStage("lines", StageEffect::ClearsInk, page, keepPictures, ink, report, error,
                      [&](ImageDescriptor& d, std::string& e) {
                          const uint16_t status = NyLine32(&d, &record);
                          if (status != 0) e = statusError("NyLine32", status);
                          return status == 0;
                      }))
            return false;
    }
    if (s.stampOn && changes) {
        StampParams record = stampRecord(s.stamp, s.counterOn, counter);
        if (!runStage("stamp", StageEffect::Paints, page, false, ink, report, error,
                      [&](ImageDescriptor& d, std::string& e) {
                          const uint16_t status = NyStamp32(&d, &record);
                          if (status != 0) e = statusError("NyStmp32", status);
                          return status == 0;
                      }))
            return false;
        report.stamped = true;
        report.counter = counter;
    }
    if (!s.symbolData.empty() && changes) {
        std::string data = s.symbolData;
        char number[16];
        std::snprintf(number, sizeof number, "%08ld", long(counter));
        for (std::size_t at; (at = data.find("{counter}")) != std::string::npos;) data.replace(at, 9, number);
        CodeOneWriteParams record;
        NyCodeOneWriteInit(&record, sizeof record);
        if (!codeOneRecord(s.symbol, record, error, "codeone-")) return false;
        record.Data = data.data();
        record.DataLength = uint32_t(data.size());
        record.AreaLeft = s.symbolX, record.AreaTop = s.symbolY;
        record.Units = s.symbolUnits == "mm"      ? NY_C1_UNITS_MILLIMETRES
                       : s.symbolUnits == "in100" ? NY_C1_UNITS_HUNDREDTHS_INCH
                                                  : NY_C1_UNITS_PIXELS;
        if (s.symbolRight) record.Flags |= NY_C1_ALIGN_RIGHT;
        if (s.symbolBottom) record.Flags |= NY_C1_ALIGN_BOTTOM;
        if (!runStage("codeone", StageEffect::Paints, page, false, ink, report, error,
                      [&](ImageDescriptor& d, std::string& e) {
                          const uint32_t status = NyCodeOneWrite(&d, &record);
                          if (status != 0) e = statusError("Ny5w32", status);
                          return status == 0;
                      }))
            return false;
    }
    (void)changes;
    return true;
}

std::string describe(const PageReport& r) {
    std::string text = r.binarized.empty() ? "" : "binarized " + r.binarized;
    char part[200];
    if (r.measured) {
        const double a = r.skewDegrees;
        std::snprintf(part, sizeof part, "skew %.2f deg %s", std::fabs(a),
                      a > 0   ? "clockwise"
                      : a < 0 ? "counter-clockwise"
                              : "(level)");
        text += (text.empty() ? "" : "; ") + std::string(part);
        if (r.confidence) {
            std::snprintf(part, sizeof part, " (confidence %.2f)", *r.confidence);
            text += part;
        }
        if (r.straightened) text += ", straightened";
    }
    if (!r.skewNote.empty()) text += (text.empty() ? "" : ", ") + r.skewNote;
    for (const StageReport& s : r.stages) {
        if (!text.empty()) text += "; ";
        if (s.name == "deskew")
            std::snprintf(part, sizeof part, "deskew %.1f ms", s.ms);
        else if (s.name == "codeone")
            std::snprintf(part, sizeof part, "codeone +%llu px (%.1f ms)", (unsigned long long)s.added, s.ms);
        else if (s.name == "stamp")
            std::snprintf(part, sizeof part, "stamp %d (%.1f ms)", r.counter, s.ms);
        else if (s.added)
            std::snprintf(part, sizeof part, "%s -%llu +%llu px (%.1f ms)", s.name.c_str(),
                          (unsigned long long)s.removed, (unsigned long long)s.added, s.ms);
        else
            std::snprintf(part, sizeof part, "%s -%llu px (%.1f ms)", s.name.c_str(),
                          (unsigned long long)s.removed, s.ms);
        text += part;
    }
    return text.empty() ? "nothing to do" : text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    char esc[8];
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The length of a well-formed UTF-8 sequence starting here, 0 when it is none.
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        for (std::size_t k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
        if (length >= 3) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
                (c == 0xF4 && d >= 0x90))
                length = 0; // overlong, a surrogate, or beyond U+10FFFF
        }
        if (length == 0) {
            // A byte that is no UTF-8 (a file name in another encoding): the lone surrogate U+DC00 +
            // byte, which decoders that keep such names (surrogateescape) turn back into the byte.
            std::snprintf(esc, sizeof esc, "\\u%04x", 0xDC00 + c);
            out += esc;
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\', out += char(c), ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc, ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

std::string describeJson(const PageReport& r, const std::string& input, const std::string& output, int page) {
    return "{\"input\":" + jsonString(input) + ",\"output\":" + jsonString(output) +
           ",\"page\":" + std::to_string(page) + "," + describeJsonFields(r) + "}";
}

std::string describeJsonFields(const PageReport& r) {
    char number[64];
    std::string j = "\"binarize\":" + (r.binarizedJson.empty() ? std::string("null") : r.binarizedJson);
    if (r.measured) {
        std::snprintf(number, sizeof number, "%.4f", r.skewDegrees);
        j += std::string(",\"skew_degrees\":") + number;
    } else {
        j += ",\"skew_degrees\":null";
    }
    if (r.confidence) {
        std::snprintf(number, sizeof number, "%.3f", *r.confidence);
        j += std::string(",\"skew_confidence\":") + number;
    } else {
        j += ",\"skew_confidence\":null";
    }
    j += std::string(",\"straightened\":") + (r.straightened ? "true" : "false");
    j += ",\"note\":" + (r.skewNote.empty() ? std::string("null") : jsonString(r.skewNote));
    if (r.stamped) j += ",\"counter\":" + std::to_string(r.counter);
    j += ",\"stages\":{";
    for (std::size_t i = 0; i < r.stages.size(); ++i) {
        const StageReport& s = r.stages[i];
        std::snprintf(number, sizeof number, "%.3f", s.ms);
        j += (i ? "," : "") + jsonString(s.name) + ":{\"ms\":" + number +
             ",\"removed\":" + std::to_string(s.removed) + ",\"added\":" + std::to_string(s.added) + "}";
    }
    return j + "}";
}

} // namespace nyvorn::cli
