// The stamp driver. After validation the font is chosen and the line measured; the descriptor and
// DIB forms then render it through the working bitmap into the pixels, the bitmap form has the
// platform draw it into the bitmap itself. Whatever the drawing returned, the text box is written
// back into the record when StampMeasure or StampAtOrigin asks for it.
#include "stamp/stamp.h"

#include "stamp/colours.h"
#include "stamp/font.h"
#include "stamp/job.h"
#include "stamp/render.h"

namespace ny::stamp {
namespace {

// Glyphs are rasterised at the cell's size, so a giant cell costs seconds and hundreds of
// megabytes inside the platform's text service: refused before any font is made.
bool withinLargestCell(const platform::FontDescription& d) {
    return d.height >= -int32_t(NY_STAMP_MAX_CELL) && d.height <= int32_t(NY_STAMP_MAX_CELL);
}

Target targetOf(const frame::Call& call, const Job& job) {
    const ImageDescriptor& image = call.image;
    Target target;
    target.top = static_cast<uint8_t*>(image.Pixels);
    target.rowStep = image.BytesPerRow;
    target.width = job.imageWidth;
    target.height = job.imageHeight;
    if (call.form == frame::Form::Dib) {
        const NyBitmapInfoHeader& header = *call.dib;
        target.bits = header.biBitCount;
        if (header.biHeight > 0) { // bottom row first in memory
            target.top += (int64_t(job.imageHeight) - 1) * image.BytesPerRow;
            target.rowStep = -int64_t(image.BytesPerRow);
        }
        target.values = dibValues(header, job.textColour, job.backColour);
    } else {
        target.bits = 1;
        target.lsbFirst = job.lsbFirst;
        target.values = descriptorValues(image, job.textColour, job.backColour);
    }
    return target;
}

} // namespace

frame::Status stampPixels(frame::Call& call, const TextService& text) {
    Job job;
    Status status = prepare(call, job);
    if (status != StatusOk) return status;
    const platform::FontDescription description = fontFor(job, text);
    if (!withinLargestCell(description)) return StatusStampTooLarge;
    const ScopedFont font(text, description);
    measure(text, font.get(), job);
    if (job.draw() && !font.get())
        status = StatusNoBitmap;
    else if (job.draw())
        status = renderAndTransfer(job, text, font.get(), targetOf(call, job));
    writeBack(job, *call.record<StampParams>());
    return status;
}

frame::Status stampBitmap(frame::Call& call, platform::BitmapHandle bitmap, const TextService& text) {
    Job job;
    Status status = prepare(call, job);
    if (status != StatusOk) return status;
    if (job.measure() || job.draw()) {
        const platform::FontDescription description = fontFor(job, text);
        if (!withinLargestCell(description)) return StatusStampTooLarge;
        const ScopedFont font(text, description);
        if (job.measure()) measure(text, font.get(), job);
        if (job.draw()) {
            const std::string_view line(job.line, std::size_t(job.lineLength));
            if (!font.get() || !text.draw(bitmap, font.get(), job.box.x, job.box.y, line, job.textColour,
                                          job.backColour, job.transparent()))
                status = StatusNoBitmap;
        }
    }
    writeBack(job, *call.record<StampParams>());
    return status;
}

} // namespace ny::stamp
