/*
 * Lays the line out twice: the first pass finds the columns the ink spans, the second marks each
 * glyph into a mask of that size. The bars are filled in last.
 */
#include "platform/posix/ink_mask.h"

#include <algorithm>

#include "platform/posix/bit_rows.h"

namespace ny::platform::posix {

InkMask inkOf(Font& font, const char* text, int length) {
    InkMask mask;
    int32_t lo = 0, hi = 0;
    mask.lineWidth = font.layOut(text, length, [&](const Glyph& g, int32_t pen) {
        if (g.bits.empty()) return;
        lo = std::min(lo, pen + g.left);
        hi = std::max(hi, pen + g.left + g.width);
    });
    // The span always holds 0 to lineWidth, so the bars fit: an overhang of 2 on a 50-pixel line
    // gives lo -2, width 52 and bars from column 2.
    hi = std::max(hi, mask.lineWidth);
    mask.left = lo;
    mask.width = hi - lo;
    mask.height = font.cell;
    mask.rowBytes = (mask.width + 7) / 8;
    mask.bits.assign(std::size_t(mask.rowBytes) * mask.height, 0);
    font.layOut(text, length, [&](const Glyph& g, int32_t pen) {
        const int32_t at = pen + g.left - lo; // the mask column of the glyph's first
        for (int32_t gy = 0; gy < g.rows; ++gy) {
            // top counts up from the baseline: ascent 13 and top 10 start the glyph at row 3.
            const int32_t y = font.ascent - g.top + gy;
            if (y < 0 || y >= mask.height) continue;
            markBits(mask.row(y), at, at + g.width, g.bits.data() + std::size_t(gy) * g.pitch, g.pitch, at,
                     true);
        }
    });
    auto bar = [&](int32_t top, int32_t rows) {
        for (int32_t y = std::max(top, 0); y < std::min(top + rows, mask.height); ++y)
            fillBits(mask.row(y), -lo, mask.lineWidth - lo, true);
    };
    if (font.underline) bar(font.underlineTop, font.underlineRows);
    if (font.strikeOut) bar(font.strikeTop, font.strikeRows);
    return mask;
}

} // namespace ny::platform::posix
