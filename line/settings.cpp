// Reading LineParams. The record is read byte-wise at the documented offsets, and only as far as
// its Length reaches: a caller may pass a record shorter than the full 32 bytes.
#include "line/settings.h"

#include <cstddef>

#include "frame/record.h"
#include "nyvorn/line.h"

namespace ny::line {
namespace {

std::uint16_t low16(std::uint32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

} // namespace

Settings readSettings(const void* record) {
    const frame::RecordReader r(record);
    Settings s;
    std::uint32_t word;
    if (r.read(offsetof(LineParams, MinHorizontalLength), word)) s.minHorizontalLength = low16(word);
    if (r.read(offsetof(LineParams, MinVerticalLength), word)) s.minVerticalLength = low16(word);
    std::uint8_t byte;
    if (r.read(offsetof(LineParams, LongLineDirections), byte)) s.directions = byte ? byte : 3;
    if (r.read(offsetof(LineParams, KeepStrokes), byte)) s.keepStrokes = byte != 0;
    r.read(offsetof(LineParams, MaxThickness), s.maxThickness);
    if (r.read(offsetof(LineParams, Options), byte)) {
        s.keepTouching = (byte & NY_LINE_KEEP_TOUCHING) != 0;
        s.keepPictures = (byte & NY_LINE_KEEP_PICTURES) != 0;
        s.keepBeams = (byte & NY_LINE_KEEP_BEAMS) != 0;
    }
    r.read(offsetof(LineParams, LongLineRatio), s.longLineRatio);
    if (!r.read(offsetof(LineParams, FragmentRatio), s.fragmentRatio)) s.fragmentRatio = s.longLineRatio;
    s.passes = r.read(offsetof(LineParams, Passes), word) ? word & 3 : 2;
    s.minRunLength = r.read(offsetof(LineParams, MinRunLength), word) ? low16(word) : 5;
    return s;
}

} // namespace ny::line
