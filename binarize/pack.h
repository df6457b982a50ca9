// Rows of grey levels compared with thresholds and packed into 1-bit rows: a pixel is ink when its
// level is below its threshold. Sixteen pixels a step with SSE2 where the compiler has it (every
// x86-64), one at a time otherwise.
#pragma once

#include <cstdint>

namespace nyvorn::binarize {

// `thresholds` holds one threshold per pixel.
void packBelow(const uint8_t* grey, const uint8_t* thresholds, uint8_t* out, int width);
// One threshold for the whole row, 0 to 256 (0: no ink, 256: all ink).
void packBelowLevel(const uint8_t* grey, int level, uint8_t* out, int width);

} // namespace nyvorn::binarize
