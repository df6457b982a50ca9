// The adaptive method on an 8-bit grey picture (binarize.h says what it does; adaptive.cpp how).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nyvorn::binarize {

// `cellWidth` and `cellHeight` (1 to 255) are a fifth of the window's sides.
void binarizeAdaptive(const uint8_t* grey, std::ptrdiff_t greyStride, int width, int height, int cellWidth,
                      int cellHeight, double sensitivity, uint8_t* out, std::ptrdiff_t outStride);

} // namespace nyvorn::binarize
