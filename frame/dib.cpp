#include "frame/dib.h"

namespace ny::frame {

uint32_t DibHeader::mask(int i) const {
    return readLe32(table + 4 * i);
}

DibHeader readDibHeader(const void* header) {
    const auto* h = static_cast<const uint8_t*>(header);
    DibHeader d;
    d.size = readLe32(h);
    if (d.size == 40) {
        d.width = int32_t(readLe32(h + 4));
        d.height = int32_t(readLe32(h + 8));
        d.planes = readLe16(h + 12);
        d.bits = readLe16(h + 14);
        d.compression = readLe32(h + 16);
        d.coloursUsed = readLe32(h + 32);
    } else if (d.size == 12) {
        d.width = readLe16(h + 4);
        d.height = readLe16(h + 6);
        d.planes = readLe16(h + 8);
        d.bits = readLe16(h + 10);
    }
    d.table = h + d.size;
    return d;
}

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

ImageDescriptor workingDescriptor(const ImageDescriptor& caller) {
    ImageDescriptor image{};
    image.XResolution = caller.XResolution & NY_RESOLUTION_MASK;
    image.YResolution = caller.YResolution;
    image.Size = sizeof(ImageDescriptor);
    image.PaperIsOne = 1;
    return image;
}

ImageDescriptor dibDescriptor(const DibGeometry& geometry, uint16_t planes, uint16_t bitsPerPixel,
                              const ImageDescriptor& caller) {
    ImageDescriptor image = workingDescriptor(caller);
    image.Width = static_cast<int32_t>(geometry.width);
    image.Height = static_cast<int32_t>(geometry.height);
    image.Rows = static_cast<uint32_t>(geometry.height);
    image.BytesPerRow = static_cast<int32_t>(geometry.rowBytes);
    image.Planes = planes;
    image.BitsPerPixel = bitsPerPixel;
    return image;
}

} // namespace ny::frame
