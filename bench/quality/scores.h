// What a cleaning stage did to a truth page, in the page's own frame (level pages): text pixels
// lost, overall and away from rules; text components destroyed, per content class; rule pixels and
// specks left; pixels added. Scores add up over pages.
//
// A text component (an 8-connected component of the truth text layer) counts as destroyed when
// fewer than `keepFraction` of its pixels are still ink, or when what is left of it falls apart
// into more than one 8-connected piece (counting only its own pixels). "Away from rules" leaves
// out text within 1/50 inch of rule ink, where a stroke crossing a rule may lose the crossing.
#pragma once

#include <cstdint>

#include "bench/quality/truth_page.h"

namespace ny::quality {

struct ClassScore {
    uint64_t components = 0, destroyed = 0, pixels = 0, lost = 0;
};

struct PixelScore {
    uint64_t textPixels = 0, textLost = 0;
    uint64_t awayPixels = 0, awayLost = 0; // text away from rules
    uint64_t rulePixels = 0, ruleLeft = 0;
    uint64_t speckPixels = 0, speckPixelsLeft = 0, specks = 0, specksLeft = 0; // specks: components
    uint64_t added = 0;                                                        // ink where the page had paper
    ClassScore perClass[classCount];
    uint64_t components() const;
    uint64_t destroyed() const;
    void add(const PixelScore& other);
};

struct ScoreOptions {
    double keepFraction = 0.5;
};

// `output`: the page after the stage, in the truth page's layout (same size and stride).
PixelScore scorePixels(const TruthPage& truth, const uint8_t* output, const ScoreOptions& options = {});

} // namespace ny::quality
