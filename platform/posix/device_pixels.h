// Colours as the pixels of a device-dependent bitmap of each depth, and rows of such pixels set
// from a value or under a 1-bit mask: 1 bit white or black (set is white), 4 and 8 bits the index
// of the nearest of the sixteen standard colours (frame/palette.h), 16 bits 5-5-5, 24 and 32 bits
// blue, green, red (and 0).
#pragma once

#include <cstdint>

namespace ny::platform::posix {

uint32_t devicePixel(uint32_t colour, int depth);

// Pixels from ... to - 1 of a row set to one value.
void fillPixels(uint8_t* row, int64_t from, int64_t to, int depth, uint32_t value);

// Pixels from ... to - 1 of a row set to `value` where bit p - shift of the mask row (n bytes) is
// set; whole bytes of the mask without ink are skipped.
void inkPixels(uint8_t* row, int64_t from, int64_t to, const uint8_t* mask, int64_t n, int64_t shift,
               int depth, uint32_t value);

} // namespace ny::platform::posix
