// The routines that move one row of the working bitmap into one image row: a run of `count`
// working pixels from bit `from` (0 is text, 1 is the cell, the leftmost pixel in the most
// significant bit) onto image pixels x ... x + count - 1, writing text pixels as `ink` and, unless
// transparent, cell pixels as `paper`. Every pixel outside the run keeps its value.
#pragma once

#include <cstdint>

namespace ny::stamp {

using Transfer = void (*)(const uint8_t* working, int32_t from, uint8_t* row, int32_t x, int32_t count,
                          uint32_t ink, uint32_t paper);

// The routine for a depth (1, 4, 8, 16, 24 or 32), a mode and a bit order (for 4 bits: whether the
// even pixel is the low nibble); null for any other depth. 1-bit images always take the opaque
// routine of their bit order, and need `from` and `x` to lie at the same place in their bytes.
Transfer transferFor(int bits, bool transparent, bool lsbFirst);

} // namespace ny::stamp
