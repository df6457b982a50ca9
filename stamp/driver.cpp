// The stamp driver. After validation the font is chosen and the line measured; the descriptor and
// DIB forms then render it through the working bitmap into the pixels, the bitmap form has the
// platform draw it into the bitmap itself. Whatever the drawing returned, the text box is written
// back into the record when StampMeasure or StampAtOrigin asks for it.
#include "stamp/driver.h"

#include "stamp/colours.h"
#include "stamp/context.h"
#include "stamp/font.h"
#include "stamp/render.h"

namespace ny::stamp {
namespace {

// Glyphs are rasterised at the cell's size, so a giant cell costs seconds and hundreds of
// megabytes inside the platform's text service: refused before any font is made.
bool withinLargestCell(const platform::FontDescription& d) {
    return d.height >= -int32_t(NY_STAMP_MAX_CELL) && d.height <= int32_t(NY_STAMP_MAX_CELL);
}

Target targetOf(const frame::Call& call, const Context& c) {
    const ImageDescriptor& image = call.image;
    Target target;
    target.top = static_cast<uint8_t*>(image.Pixels);
    target.rowStep = image.BytesPerRow;
    target.width = c.imageWidth;
    target.height = c.imageHeight;
    if (call.form == frame::Form::Dib) {
        const NyBitmapInfoHeader& header = *call.dib;
        target.bits = header.biBitCount;
        if (header.biHeight > 0) { // bottom row first in memory
            target.top += (int64_t(c.imageHeight) - 1) * image.BytesPerRow;
            target.rowStep = -int64_t(image.BytesPerRow);
        }
        target.values = dibValues(header, c.textColour, c.backColour);
    } else {
        target.bits = 1;
        target.lsbFirst = c.lsbFirst;
        target.values = descriptorValues(image, c.textColour, c.backColour);
    }
    return target;
}

} // namespace

frame::Status stampPixels(frame::Call& call, const TextService& text) {
    Context c;
    Status status = prepare(call, c);
    if (status != StatusOk) return status;
    const platform::FontDescription description = fontFor(c, text);
    if (!withinLargestCell(description)) return StatusStampTooLarge;
    const ScopedFont font(text, description);
    measure(text, font.get(), c);
    if (c.draw() && !font.get())
        status = StatusNoBitmap;
    else if (c.draw())
        status = renderAndTransfer(c, text, font.get(), targetOf(call, c));
    writeBack(c, *call.record<StampParams>());
    return status;
}

frame::Status stampBitmap(frame::Call& call, platform::BitmapHandle bitmap, const TextService& text) {
    Context c;
    Status status = prepare(call, c);
    if (status != StatusOk) return status;
    if (c.measure() || c.draw()) {
        const platform::FontDescription description = fontFor(c, text);
        if (!withinLargestCell(description)) return StatusStampTooLarge;
        const ScopedFont font(text, description);
        if (c.measure()) measure(text, font.get(), c);
        if (c.draw()) {
            const std::string_view line(c.line, std::size_t(c.lineLength));
            if (!font.get() || !text.draw(bitmap, font.get(), c.box.x, c.box.y, line, c.textColour,
                                          c.backColour, c.transparent()))
                status = StatusNoBitmap;
        }
    }
    writeBack(c, *call.record<StampParams>());
    return status;
}

} // namespace ny::stamp
