#include "frame/image.h"

namespace ny::frame {

Status validateImage(Call& call) {
    call.locked = nullptr;
    if (!call.params) return StatusNoParameters;
    if (call.image.Planes != 1) return StatusNotOnePlane;
    if (call.image.BitsPerPixel != 1) return StatusNotOneBit;
    if (!call.lockPixels()) return StatusLockFailed;
    return StatusOk;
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
