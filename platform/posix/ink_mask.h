// The ink of a line of text: its glyphs combined into one 1-bit picture, with the underline and
// strike-out bars, which the text services then put into the caller's rows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix/font.h"

namespace ny::platform::posix {

// A 1-bit picture (1 = ink) of the columns left ... left + width - 1 counted from the cell's left
// edge (glyphs may overhang the cell) and the rows of the cell.
struct InkMask {
    int32_t left = 0, width = 0, height = 0, rowBytes = 0, lineWidth = 0;
    std::vector<uint8_t> bits;

    uint8_t* row(int32_t y) { return bits.data() + std::size_t(y) * rowBytes; }
    const uint8_t* row(int32_t y) const { return bits.data() + std::size_t(y) * rowBytes; }
};

InkMask inkOf(Font& font, const char* text, int length);

} // namespace ny::platform::posix
