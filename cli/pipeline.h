// The stages of `nyvorn clean` on one page, in order: border margins and specks (NyDspk32), skew
// measured and straightened (NySkew32), ruled lines (NyLine32), a stamped text or counter
// (NyStmp32), a Code One symbol (Ny5w32). A stage whose module is not part of the build is absent: its
// options do not exist and the pipeline skips it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/page.h"

#include "cli/codeone_settings.h"
#include "cli/despeckle_settings.h"
#include "cli/line_settings.h"
#include "cli/skew_settings.h"
#include "cli/stamp_settings.h"

namespace nyvorn::cli {

struct CleanSettings {
    bool despeckle = true, deskew = true, lines = true;
    bool detectOnly = false; // measure only: no stage changes the page
    bool showBoxes = false;  // let the modules show their report boxes
    DespeckleSettings speck;
    SkewSettings skew;
    LineSettings line;
    StampSettings stamp;
    CodeOneSettings symbol;
    std::string symbolData; // "{counter}" becomes the page's counter, eight digits
    int32_t symbolX = 0, symbolY = 0;
    std::string symbolUnits = "px";
    bool symbolRight = false, symbolBottom = false;
    bool stampOn = false; // text given or counter asked for
    bool counterOn = false;
    int32_t counterStart = 1;
};

// Adds the stages' switches and options to `app`, one option group per stage.
void addCleanStageOptions(CLI::App& app, CleanSettings& settings);
// The stages this build has, by name ("despeckle deskew lines stamp").
std::string availableStages();
// Keeps only the stages named in `list` (commas between names; "none" for none). False with
// `error` set for a name that is no stage of this build.
bool selectStages(const std::string& list, CleanSettings& settings, std::string& error);

// What one stage did on a page.
struct StageReport {
    std::string name;
    double ms = 0;
    uint64_t removed = 0; // ink pixels the stage turned into paper
    uint64_t added = 0;   // paper pixels the stage turned into ink
    Page removedPicture;  // the removed pixels as ink, when asked for (debug pictures)
};

struct PageReport {
    std::string binarized, binarizedJson; // how a grey or colour page became 1-bit (cli/page_input.h)
    std::vector<StageReport> stages;
    bool measured = false;            // a skew was measured (or given)
    double skewDegrees = 0;           // see the sign convention in skew_settings.h
    std::optional<double> confidence; // the projection method's, 0 to 1
    int32_t skewDx = 0, skewDy = 0;   // the measured pair, in the deskew stage's units
    bool straightened = false;
    std::string skewNote; // why the page was left unrotated, when it was
    int32_t counter = 0;
    bool stamped = false;
    bool showBoxes = false;
};

// Runs the stages on a 1-bit page. `counter` is the value the stamp stage prints. With
// `keepPictures`, each stage's removed pixels are kept in its report. False with `error` set when a
// module refused the page.
bool cleanPage(Page& page, const CleanSettings& settings, int32_t counter, bool keepPictures,
               PageReport& report, std::string& error);

// The page's summary: "skew 1.50 deg clockwise, straightened; despeckle 1200 px (3 ms); ...".
std::string describe(const PageReport& report);
// The same as one JSON object, with the page's input, output and position in its file.
std::string describeJson(const PageReport& report, const std::string& input, const std::string& output,
                         int page);
// The same without braces and without input, output and page: the fields of a page's record.
std::string describeJsonFields(const PageReport& report);
// The message for a length given in inches or millimetres on a page without a resolution.
std::string resolutionNeeded(const char* what);

// `text` as a JSON string literal, valid for any bytes: a byte that is no UTF-8 becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF).
std::string jsonString(const std::string& text);

} // namespace nyvorn::cli
