// What a cleaning stage did to a truth page, in the page's own frame (level pages): text pixels
// lost, overall and away from rules; text components destroyed, per content class; rule pixels and
// specks left; pixels added. Scores add up over pages.
//
// "Away from rules" leaves out text within 1/50 inch of rule ink (the rule's band), where a stroke
// crossing a rule may lose the crossing; "under rules" is the text in that band. A text component
// (an 8-connected component of the truth text layer) counts as destroyed when it lost more than
// `maxLost` of its pixels away from rules, or when it lies wholly away from rules and what is left
// of it falls apart into more than one 8-connected piece (counting only its own pixels).
#pragma once

#include <cstdint>

#include "bench/quality/truth_page.h"

namespace ny::quality {

struct ClassScore {
    uint64_t components = 0, destroyed = 0, pixels = 0, lost = 0;
};

struct PixelScore {
    uint64_t textPixels = 0, textLost = 0;
    uint64_t awayPixels = 0, awayLost = 0;   // text away from rules
    uint64_t underPixels = 0, underLost = 0; // text in a rule's band
    uint64_t rulePixels = 0, ruleLeft = 0;
    uint64_t speckPixels = 0, speckPixelsLeft = 0; // every speck
    uint64_t specks = 0, specksLeft = 0;           // components within the size limit
    uint64_t added = 0;                            // ink where the page had paper
    ClassScore perClass[classCount];
    uint64_t components() const;
    uint64_t destroyed() const;
    void add(const PixelScore& other);
};

struct ScoreOptions {
    double maxLost = 0.1;
    // Specks are counted when their box is at most this many pixels wide and tall: the ones the
    // speck filter's size limit covers.
    int speckLimit = 1 << 30;
};

// `output`: the page after the stage, in the truth page's layout (same size and stride).
PixelScore scorePixels(const TruthPage& truth, const uint8_t* output, const ScoreOptions& options = {});

} // namespace ny::quality
