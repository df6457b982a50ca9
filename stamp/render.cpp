// RenderAndTransfer. The working bitmap is 1 bit deep, (w + e) pixels rounded up to 32 wide and h
// rows high, where e is the text box's left edge x modulo the pixels of a byte (8 at 1 bit, 2 at 4
// bits, 1 otherwise): the line is rendered at (e, 0), so working pixel e + i belongs to image
// pixel x + i and, for 1 and 4 bits, both sit at the same place in their bytes. Its bits live in a
// zero-filled fixed memory block. Row i of the box goes to image row y + i; the columns and rows
// that fall outside the image are cut before any routine runs, so the routines themselves never
// check a bound.
#include "stamp/render.h"

#include <algorithm>

#include "stamp/transfer.h"

namespace ny::stamp {

Status renderAndTransfer(const Context& c, const TextService& text, platform::FontHandle font,
                         const Target& target) {
    const Box& box = c.box;
    const Transfer transfer = transferFor(target.bits, c.transparent(), target.lsbFirst);
    if (!transfer || box.width <= 0 || box.height <= 0) return StatusOk;
    const int32_t perByte = target.bits == 1 ? 8 : target.bits == 4 ? 2 : 1;
    const int32_t e = ((box.x % perByte) + perByte) % perByte;
    const int64_t workingWidth = (int64_t(box.width) + e + 31) / 32 * 32;
    const int64_t rowBytes = workingWidth / 8;
    const int64_t bytes = rowBytes * box.height;
    if (workingWidth > INT32_MAX || bytes > INT32_MAX) return StatusNoMemory;

    const frame::LockedBlock block(platform::MemFixed, std::size_t(bytes));
    auto* working = static_cast<uint8_t*>(block.address());
    if (!working) return StatusNoMemory;
    Status status = StatusNoBitmap;
    const std::string_view line(c.line, std::size_t(c.lineLength));
    if (text.render(font, e, line, int32_t(workingWidth), box.height, working)) {
        status = StatusOk;
        const int64_t firstColumn = std::max<int64_t>(0, -int64_t(box.x));
        const int64_t endColumn = std::min<int64_t>(box.width, int64_t(target.width) - box.x);
        const int64_t firstRow = std::max<int64_t>(0, -int64_t(box.y));
        const int64_t endRow = std::min<int64_t>(box.height, int64_t(target.height) - box.y);
        for (int64_t i = firstRow; i < endRow && firstColumn < endColumn; ++i)
            transfer(working + i * rowBytes, int32_t(e + firstColumn),
                     target.top + (box.y + i) * target.rowStep, int32_t(box.x + firstColumn),
                     int32_t(endColumn - firstColumn), target.values.ink, target.values.paper);
    }
    return status;
}

} // namespace ny::stamp
