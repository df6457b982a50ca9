// Straightening by two shears, and the strip and row movers they are made of.
#pragma once

#include <cstdint>

#include "skew/context.h"

namespace ny::skew {

// Checks the skew (71 when it is not usable, nothing moved), then shears as shearMode says.
uint32_t straightenPage(const Context& c);

// Moves every byte column c by v(8c - 4) rows (column 0 by v(0)): up when positive.
void shearVertical(const Context& c);
// Moves every row y by u(y) pixels: to the left when positive.
void shearHorizontal(const Context& c);

// The offset of byte column `column` in the vertical shear, and of row y in the horizontal one,
// computed directly (the shears step them along instead).
int64_t verticalOffset(const Context& c, int64_t column);
int64_t horizontalOffset(const Context& c, int64_t y);

// Moves the row string of rowBytes bytes (width pixels, the rest padding) by d pixels, d > 0:
// positions at or beyond width count as paper, and the padding ends as paper.
void moveRowLeft(uint8_t* row, int32_t rowBytes, int32_t width, int64_t d, uint8_t paper, bool lsbFirst);
void moveRowRight(uint8_t* row, int32_t rowBytes, int32_t width, int64_t d, uint8_t paper, bool lsbFirst);

} // namespace ny::skew
