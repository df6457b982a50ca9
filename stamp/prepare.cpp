// Validation and preparation of a stamp call, in the order the statuses are documented: the
// image's geometry and pixels, the record's positions converted from its unit into pixels, the
// validation area, then the face name, the composed line and the colours.
//
// The record is read only as far as its Length reaches (whole fields; the rest keeps its
// defaults), and the two fixed-size texts are read at most to their last byte but one, so a
// record filled to the brim without a terminating zero is still read inside its bounds.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/image.h"
#include "frame/units.h"
#include "stamp/colours.h"
#include "stamp/context.h"
#include "stamp/module.h"

namespace ny::stamp {
namespace {

// Bytes of the caller's record that hold whole fields: the byte arrays (offsets 60 to 155) may end
// anywhere, the 32-bit fields only whole.
uint32_t usableLength(uint32_t length) {
    uint32_t n = std::min<uint32_t>(length, sizeof(StampParams));
    if (n < offsetof(StampParams, Text) || n > offsetof(StampParams, TextColor)) n &= ~3u;
    return n;
}

// Characters of a fixed-size text field before its zero, at most `most`.
int fieldLength(const char* field, int most) {
    const void* zero = std::memchr(field, 0, std::size_t(most));
    return zero ? int(static_cast<const char*>(zero) - field) : most;
}

int32_t clampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int composeLine(const StampParams& record, char (&line)[128]) {
    const int text = fieldLength(record.Text, sizeof record.Text - 1);
    const long counter = record.Counter;
    int n;
    switch (record.TextMode) {
    case NY_STAMP_MODE_COUNTER:
        n = std::snprintf(line, sizeof line, "%08ld", counter);
        break;
    case NY_STAMP_MODE_TEXT_AND_COUNTER:
        n = std::snprintf(line, sizeof line, "%.*s  %08ld", text, record.Text, counter);
        break;
    default:
        n = std::snprintf(line, sizeof line, "%.*s", text, record.Text);
        break;
    }
    return std::clamp(n, 0, int(sizeof line) - 1);
}

Status prepare(frame::Call& call, Context& c) {
    ImageDescriptor& image = call.image;
    if (call.form == frame::Form::Plain && image.BitsPerPixel != 1) return StatusNotOneBit;
    if (!call.params) return StatusNoParameters;
    const StampParams* caller = call.record<const StampParams>();
    c.length = usableLength(caller->Length);
    c.record = kDefaultParams;
    std::memcpy(&c.record, caller, c.length);
    if (call.form == frame::Form::Dib && !dibReadable(*call.dib)) return StatusNoBitmap;

    // The image. Negative sizes are refused as firmly as zero ones.
    if (image.Width <= 0) return StatusStampNoWidth;
    const int64_t height = image.Height ? int64_t(image.Height) : int64_t(image.Rows);
    if (height <= 0 || height > INT32_MAX) return StatusStampNoHeight;
    if (image.BytesPerRow <= 0) return StatusStampNoRowBytes;
    if (call.form != frame::Form::Bitmap) {
        if (!image.Pixels && !image.MemoryHandle) return StatusLockFailed;
        if (!call.lockPixels()) return StatusLockFailed;
    }
    if (image.Planes != 1) return StatusNotOnePlane;
    if (const Status block = frame::checkBlock(call, height); block != StatusOk) return block;
    c.lsbFirst = image.LsbFirst == 1;
    c.imageHeight = int32_t(height);
    // A row never reaches past BytesPerRow, whatever Width says.
    const int64_t rowPixels = int64_t(image.BytesPerRow) * 8 / std::max<int>(image.BitsPerPixel, 1);
    c.imageWidth = int32_t(std::min<int64_t>(image.Width, rowPixels));

    // Positions and sizes into pixels.
    const StampParams& r = c.record;
    c.flags = r.Flags;
    c.style = r.Style;
    c.units = r.Units;
    c.fontSize = r.FontSize;
    c.xResolution = frame::horizontalResolution(image);
    c.yResolution = frame::verticalResolution(image);
    if (frame::needsResolution(c.units) && c.xResolution == 0) return frame::StatusNoResolution;
    auto horizontal = [&](int32_t v) { return frame::toPixels(v, c.units, c.xResolution); };
    auto vertical = [&](int32_t v) { return frame::toPixels(v, c.units, c.yResolution); };
    c.box.x = c.atOrigin() ? 0 : horizontal(r.TextLeft);
    c.box.y = c.atOrigin() ? 0 : vertical(r.TextTop);
    c.box.width = c.measure() ? 0 : horizontal(r.TextWidth);
    c.box.height = c.measure() ? 0 : vertical(r.TextHeight);
    c.area = {horizontal(r.AreaLeft), vertical(r.AreaTop), horizontal(r.AreaWidth), vertical(r.AreaHeight)};

    // The validation area is checked for its size only; it neither moves nor clips the text.
    if (c.area.width == 0) c.area.width = clampToInt32(int64_t(image.Width) - c.area.x);
    if (c.area.width <= 0 || c.area.width > image.Width) return StatusStampAreaWidth;
    if (c.area.height == 0) c.area.height = clampToInt32(height - c.area.y);
    if (c.area.height <= 0 || c.area.height > height) return StatusStampAreaHeight;

    std::memcpy(c.faceName, r.FaceName, std::size_t(fieldLength(r.FaceName, sizeof r.FaceName - 1)));
    c.lineLength = composeLine(r, c.line);
    const bool colours = image.BitsPerPixel > 1 && (c.flags & NY_STAMP_USE_COLORS) &&
                         c.length > offsetof(StampParams, TextColor);
    c.textColour = colours ? r.TextColor : 0x000000;
    c.backColour = colours ? r.BackColor : 0xFFFFFF;
    return StatusOk;
}

void writeBack(const Context& c, StampParams& caller) {
    auto covers = [&](std::size_t offset) { return c.length >= offset + sizeof(int32_t); };
    if (c.atOrigin()) {
        if (covers(offsetof(StampParams, TextLeft))) caller.TextLeft = 0;
        if (covers(offsetof(StampParams, TextTop))) caller.TextTop = 0;
    }
    if (c.measure()) {
        if (covers(offsetof(StampParams, TextWidth)))
            caller.TextWidth = frame::fromPixels(c.box.width, c.units, c.xResolution);
        if (covers(offsetof(StampParams, TextHeight)))
            caller.TextHeight = frame::fromPixels(c.box.height, c.units, c.yResolution);
    }
}

} // namespace ny::stamp
