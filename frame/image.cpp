#include "frame/image.h"

#include <cstdlib>

namespace ny::frame {

Status validateImage(Call& call) {
    call.locked = nullptr;
    if (!call.params) return StatusNoParameters;
    if (call.image.Planes != 1) return StatusNotOnePlane;
    if (call.image.BitsPerPixel != 1) return StatusNotOneBit;
    if (!call.lockPixels()) return StatusLockFailed;
    // Rows too short for the width are the operation's own refusal, with its own status.
    if (!rowsHoldWidth(call.image)) return StatusOk;
    return checkBlock(call, call.image.Height);
}

Status checkBlock(const Call& call, int64_t rows) {
    const ImageDescriptor& image = call.image;
    if (!call.locked || image.Width <= 0 || rows <= 0) return StatusOk;
    // The first row is the block's first byte: with a negative stride every later row would lie
    // before the block.
    if (image.BytesPerRow < 0 && rows > 1) return StatusBlockTooSmall;
    // Both factors are below 2^31, so the product cannot wrap.
    const uint64_t bytes = uint64_t(rows) * uint64_t(std::abs(int64_t(image.BytesPerRow)));
    return bytes <= call.lockedBytes ? StatusOk : StatusBlockTooSmall;
}

uint8_t paperIsOneFromColourTable(const NyRgbQuad table[2]) {
    auto is = [](const NyRgbQuad& q, uint8_t v) { return q.Blue == v && q.Green == v && q.Red == v; };
    if (is(table[0], 255) || is(table[1], 0)) return 0;
    return 1;
}

ImageDescriptor bitmapDescriptor(const platform::BitmapRecord& record, const ImageDescriptor& caller) {
    ImageDescriptor image = workingDescriptor(caller);
    image.Type = static_cast<uint32_t>(record.type);
    image.Width = record.width;
    image.Height = record.height;
    image.BytesPerRow = record.widthBytes;
    image.Planes = record.planes;
    image.BitsPerPixel = record.bitsPixel;
    image.Rows = static_cast<uint32_t>(record.height);
    return image;
}

} // namespace ny::frame
