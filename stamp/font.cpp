// The font of a stamp: the system font's description with the record's height, face, weight and
// style; everything else (character set, pitch, quality, ...) stays the system font's.
#include "stamp/font.h"

#include <algorithm>
#include <cstring>

namespace ny::stamp {

int32_t fontHeight(int32_t fontSize, int32_t yResolution, int32_t systemHeight) {
    // Whole hundreds only: a resolution of 199 counts as 1 and anything below 100 as 0. FontSize
    // 120 at 300 gives 120 x 3 / 10 = 36.
    const int64_t r = yResolution / 100;
    int64_t height;
    if (fontSize != 0)
        height = r ? int64_t(fontSize) * r / 10 : fontSize / 10;
    else
        height = r ? int64_t(systemHeight) * r : systemHeight;
    // The products are formed in 64 bits and clamped here; the lower limit leaves out INT32_MIN,
    // so the result can be negated without overflow.
    return int32_t(std::clamp<int64_t>(height, -INT32_MAX, INT32_MAX));
}

platform::FontDescription fontFor(const Context& c, const TextService& text) {
    platform::FontDescription d{};
    if (!text.systemFont(d)) {
        d = platform::FontDescription{};
        // Matters only for FontSize 0, since fontHeight otherwise ignores the system height.
        d.height = 16;
    }
    d.height = fontHeight(c.fontSize, c.yResolution, d.height);
    d.width = 0;
    // Clearing first keeps a terminating zero, as at most size - 1 bytes are copied.
    std::memset(d.faceName, 0, sizeof d.faceName);
    const char* face = c.faceName[0] ? c.faceName : "Arial";
    std::memcpy(d.faceName, face, std::min(std::strlen(face), sizeof d.faceName - 1));
    d.weight = c.style & NY_STAMP_BOLD ? 700 : 400;
    d.italic = c.style & NY_STAMP_ITALIC ? 1 : 0;
    d.underline = c.style & NY_STAMP_UNDERLINE ? 1 : 0;
    d.strikeOut = c.style & NY_STAMP_STRIKEOUT ? 1 : 0;
    return d;
}

void measure(const TextService& text, platform::FontHandle font, Context& c) {
    platform::TextExtent extent{};
    // On this return the box keeps prepare's size, which is zero under StampMeasure, so
    // renderAndTransfer then draws nothing.
    if (!font || !text.extent(font, std::string_view(c.line, std::size_t(c.lineLength)), extent)) return;
    c.box.width = extent.width;
    c.box.height = extent.height;
}

} // namespace ny::stamp
