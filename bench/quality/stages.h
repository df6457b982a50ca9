// The contenders, stage by stage, on a truth page: ours through the tool's own pipeline code with
// the defaults of `nyvorn clean` (the whole clean through the `nyvorn` program itself, on a
// temporary file, so it is exactly what a user gets), and Leptonica's equivalent of each stage.
// Each run returns the page after the stage in the truth page's layout and the time it took.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "bench/quality/truth_page.h"
#include "cli/page.h"

namespace ny::quality {

struct StageRun {
    std::vector<uint8_t> bits;
    double ms = 0;
    double degrees = std::numeric_limits<double>::quiet_NaN(); // the skew it measured, when it did
    std::string error;                                         // empty when it ran
};

// The truth page's size and resolution holding `bits`, as the command-line tool's pages are.
nyvorn::cli::Page cliPage(const TruthPage& page, const std::vector<uint8_t>& bits);

// The speck size of nyvorn's default despeckle stage on this page, in pixels.
int defaultSpeckPixels(const TruthPage& page);

// Ours. `stage` is a stage name of `nyvorn clean --stages` (despeckle, deskew, lines).
StageRun oursStage(const TruthPage& page, const std::string& stage);
// Ours: the despeckle stage in a component mode ("components", "components-all"), marks at most
// `speckMm` wide and tall removed.
StageRun oursComponents(const TruthPage& page, const std::string& mode, double speckMm);
// `nyvorn clean` with its defaults, run as a program on `work`/<name>.tif.
StageRun oursClean(const TruthPage& page, const std::string& nyvorn, const std::string& work);
// `nyvorn clean` with `arguments` (options, quoted for the shell) on any page, 1-bit or grey; the
// result is 1-bit.
StageRun cleanWithProgram(const nyvorn::cli::Page& page, const std::string& nyvorn, const std::string& work,
                          const std::string& arguments);

// Leptonica: pixSelectBySize (components within 1/100 inch both ways go), open-and-subtract with
// bricks 1/2 inch long (pixOpenCompBrickDwa), pixDeskew with its defaults, and the three in that
// order as its whole clean.
StageRun leptonicaDespeckle(const TruthPage& page);
StageRun leptonicaLines(const TruthPage& page);
StageRun leptonicaDeskew(const TruthPage& page);
StageRun leptonicaClean(const TruthPage& page);

// A way of measuring the skew (ours with each method of the skew module, Leptonica's two
// searches): physical degrees in our sign convention, NaN when it found none.
struct SkewMeasure {
    std::string name;
    double (*measure)(const TruthPage& page, int method, double& ms); // ms: the detection alone
    int method;
};
const std::vector<SkewMeasure>& skewMeasures();

} // namespace ny::quality
