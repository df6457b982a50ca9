// Images and records for the despeckle tests.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "nyvorn/despeckle.h"
#include "tests/despeckle/speck_model.h"

namespace ny::test {

void setPixel(SpeckImage& image, int x, int y, bool ink);
bool pixelIsInk(const SpeckImage& image, int x, int y);

// A paper image of `rows` rows with `extraStride` bytes after each row's pixels; the extra bytes
// (and any bits beyond the width) hold `padding`.
SpeckImage blankImage(int width, int rows, bool paperIsOne, bool lsbFirst, int extraStride = 3,
                      uint8_t padding = 0xA5);
// Rows of '#' (ink) and '.' (paper).
SpeckImage imageFromArt(const std::vector<std::string>& art, bool paperIsOne = false, bool lsbFirst = false);
std::vector<std::string> artOf(const SpeckImage& image);

// A descriptor of the image (Quiet set), working on all its rows.
ImageDescriptor describe(SpeckImage& image, uint32_t xResolution = 300);

DespeckleParams speckRecord(int mode);

} // namespace ny::test
