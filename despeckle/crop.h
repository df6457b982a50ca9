// Clearing the four border margins of the image with paper.
#pragma once

#include <cstdint>

#include "despeckle/context.h"
#include "frame/call.h"

namespace ny::despeckle {

// A margin in pixels: unit 1 (hundredths of an inch) v * res / 100, unit 2 (millimetres)
// v * res * 10 / 254, both truncated and exact in 64 bits; other units unchanged.
uint64_t marginToPixels(uint32_t v, uint32_t unit, uint32_t res);

// Clears the margins of work.settings; 27 before any change when the unit needs a horizontal
// resolution and the image has none.
frame::Status cropMargins(const Context& work);

} // namespace ny::despeckle
