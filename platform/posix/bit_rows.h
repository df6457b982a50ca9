// Rows of 1-bit pictures, leftmost pixel in the most significant bit, handled a byte at a time:
// each destination byte takes the eight source bits that land on it, shifted into place, under a
// mask of the bits the span covers.
#pragma once

#include <cstdint>

namespace ny::platform::posix {

// The bits of byte k that lie in the span of bits from ... to - 1.
uint8_t spanMask(int64_t from, int64_t to, int64_t k);

// The eight bits of a row of n bytes from bit `at` on; bits before and past the row are 0.
uint8_t bitsAt(const uint8_t* row, int64_t n, int64_t at);

// Sets (or clears) the bits from ... to - 1 of a row: the partial end bytes under a mask, the
// whole bytes between them at once.
void fillBits(uint8_t* row, int64_t from, int64_t to, bool set);

// Bit p of `row`, for p in from ... to - 1, takes bit p - shift of `source` (n bytes, holding
// every bit the span needs): set where the source is set (or, with set false, cleared there); the
// other bits keep their value. The end bytes are merged under a mask; each byte between them is
// made of two neighbouring source bytes.
void markBits(uint8_t* row, int64_t from, int64_t to, const uint8_t* source, int64_t n, int64_t shift,
              bool set);

} // namespace ny::platform::posix
