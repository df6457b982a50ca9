// RenderAndTransfer: the line rendered black on white into a 1-bit working bitmap, then moved into
// the caller's pixels row by row, clipped to the image.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "stamp/colours.h"
#include "stamp/context.h"
#include "stamp/text_service.h"

namespace ny::stamp {

// The pixels being stamped.
struct Target {
    uint8_t* top = nullptr; // first byte of the image's top row
    int64_t rowStep = 0;    // bytes from a row to the row below it (negative for bottom-up pictures)
    int32_t width = 0;      // pixels a row holds
    int32_t height = 0;     // rows
    int bits = 1;
    bool lsbFirst = false;
    PixelValues values{};
};

// Status 0, 92 (no memory for the working bits) or 32 (the working bitmap could not be made). A box
// without width or height draws nothing.
Status renderAndTransfer(const Context& c, const TextService& text, platform::FontHandle font,
                         const Target& target);

} // namespace ny::stamp
