// Skew detection from the left margin: the stages of detectSkewFromMargin, exposed for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "skew/context.h"

namespace ny::skew {

struct BandFit {
    bool ok;
    double slope, error; // x per row; mean squared distance of the accepted rows from the line
};

// The edge position of row y: 8 x the paper bytes in front of the band's first ink byte, or -1.
int64_t marginEdge(const Context& c, int64_t y);

// Fits the left edge of rows firstRow .. endRow - 1.
BandFit fitMarginBand(const Context& c, int64_t firstRow, int64_t endRow);

// The verdict over the successful bands' (slope, error), in band order: skewDx for skewDy 3300.
int64_t combineMarginSlots(std::vector<BandFit> slots);

} // namespace ny::skew
