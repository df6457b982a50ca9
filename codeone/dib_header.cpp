// Reading the DIB form's header. Fields are read byte by byte (little-endian), so a header at
// any address and of either size is read the same way on every target.
#include "dib_header.h"

#include "frame/image.h"

namespace ny::codeone {
namespace {

uint32_t read32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

uint32_t DibHeader::mask(int i) const {
    return read32(table + 4 * i);
}

DibHeader readDibHeader(const void* header) {
    const auto* h = static_cast<const uint8_t*>(header);
    DibHeader d;
    d.size = read32(h);
    if (d.size == 40) {
        d.width = int32_t(read32(h + 4));
        d.height = int32_t(read32(h + 8));
        d.planes = read16(h + 12);
        d.bits = read16(h + 14);
        d.compression = read32(h + 16);
        d.coloursUsed = read32(h + 32);
    } else if (d.size == 12) {
        d.width = read16(h + 4);
        d.height = read16(h + 6);
        d.planes = read16(h + 8);
        d.bits = read16(h + 10);
    }
    d.table = h + d.size;
    return d;
}

// The colour table of a palette DIB as 2, 16 or 256 entries. With a used-colour count in range
// only that many entries are read; the rest repeat entry 0, which never wins a nearest-colour
// search over it, so the pixel values always name colours that the palette really holds.
void dibPalette(const DibHeader& d, NyRgbQuad out[256]) {
    const uint32_t full = 1u << d.bits;
    uint32_t n = full;
    if (!d.core() && d.coloursUsed > 0 && d.coloursUsed <= full) n = d.coloursUsed;
    const uint8_t* t = d.table;
    for (uint32_t i = 0; i < n; ++i) {
        if (d.core())
            out[i] = {t[3 * i], t[3 * i + 1], t[3 * i + 2], 0};
        else
            out[i] = {t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3]};
    }
    for (uint32_t i = n; i < full; ++i) out[i] = out[0];
}

frame::Status dibImage(frame::Call& call, const ImageDescriptor& caller) {
    const DibHeader d = readDibHeader(call.dib);
    if (d.size != 40 && d.size != 12) return StatusNoBitmap;
    const frame::DibGeometry geometry = frame::dibGeometry(d.width, d.height, d.bits);
    if (geometry.fault() != frame::DibSizeFault::None) return StatusNoBitmap;
    ImageDescriptor& image = call.image;
    image = frame::dibDescriptor(geometry, d.planes, d.bits, caller);
    image.Pixels = caller.Pixels;
    image.MemoryHandle = caller.MemoryHandle;
    image.LsbFirst = caller.LsbFirst;
    if (d.bits == 1) {
        NyRgbQuad palette[256];
        dibPalette(d, palette);
        image.PaperIsOne = frame::paperIsOneFromColourTable(palette);
    }
    return StatusOk;
}

} // namespace ny::codeone
