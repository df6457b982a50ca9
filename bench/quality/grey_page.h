// Truth pages photographed: grey renderings of the truth layers as a phone or a copier gives them
// (blur, uneven light, noise, JPEG compression, optionally faint print), and the score of a 1-bit
// result against the truth ink. For the binarizer's benchmark and its tests.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/quality/truth_page.h"

namespace ny::quality {

struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // stride == width
};

struct GreyOptions {
    bool faint = false;    // ink at 55 % of the paper's level instead of 10 %
    double darkest = 0.45; // the light at the bottom right corner (1 at the top left)
    double noise = 6;      // standard deviation, in grey levels
    int jpegQuality = 75;  // 0: no compression
    uint32_t seed = 1;
};

// Ink on paper of level 235, blurred by a 1-2-1 kernel along each axis, lit from 100 % at the top
// left corner down to `darkest` at the bottom right, with noise, then through JPEG.
Grey renderGrey(const TruthPage& truth, const GreyOptions& options);

// Pixel errors of a 1-bit result (the truth page's layout) against all truth ink, and text
// components broken (less than half left, or in more than one piece) or merged (one output
// component holding text of two or more truth ink components, so that words joined by an
// underline count as joined already). The dots of halftone photos are not counted as text.
struct BinarizationScore {
    uint64_t truthInk = 0, missed = 0, added = 0;
    uint64_t components = 0, broken = 0, merged = 0;
    double ms = 0;
    uint64_t errors() const { return missed + added; }
    void add(const BinarizationScore& o);
};
BinarizationScore scoreBinarization(const TruthPage& truth, const std::vector<uint8_t>& bits);

// JPEG through libjpeg alone: a picture of 1 (grey) or 3 (RGB) components and back.
std::vector<uint8_t> jpegBytes(const uint8_t* pixels, int width, int height, int components, int quality);
void jpegDecode(const std::vector<uint8_t>& bytes, int components, std::vector<uint8_t>& pixels);

} // namespace ny::quality
