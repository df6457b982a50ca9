// An independent measure of how far a 1-bit page is turned, slow and plain, for judging deskew
// results (ours and the peers'): an exhaustive search of the horizontal projection profile at full
// resolution. It shares nothing with the skew module; it is the ruler, not a contender.
#pragma once

#include <cstdint>

namespace ny::quality {

struct SkewCheckOptions {
    double rangeDegrees = 12; // physical degrees searched either side of level
};

// The page's skew in physical degrees (positive: content turned clockwise, right side lower), or
// NaN when the page holds too little ink to say. Rows top-down, `stride` bytes, a set bit is ink.
double checkSkew(const uint8_t* bits, int width, int height, int stride, int xDpi, int yDpi,
                 const SkewCheckOptions& options = {});

} // namespace ny::quality
