// The stamp's font and the measurement of its line.
#pragma once

#include "platform/platform.h"
#include "stamp/context.h"
#include "stamp/text_service.h"

namespace ny::stamp {

// The cell height in pixels: with r = vertical resolution div 100, FontSize x r div 10 (FontSize
// div 10 when r is 0); for FontSize 0 the system font's height x r (the height itself when r is 0).
int32_t fontHeight(int32_t fontSize, int32_t yResolution, int32_t systemHeight);

// The system font's description with the call's height, face (or "Arial"), weight and style.
platform::FontDescription fontFor(const Context& c, const TextService& text);

// Measures the line; on success the text box takes its width and height. A failure leaves the box.
void measure(const TextService& text, platform::FontHandle font, Context& c);

} // namespace ny::stamp
