// The working descriptor of the writer's DIB form.
#include "dib_header.h"

#include "frame/image.h"

namespace ny::codeone {

frame::Status dibImage(frame::Call& call, const ImageDescriptor& caller) {
    const frame::DibHeader d = frame::readDibHeader(call.dib);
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
        frame::dibPalette(d, palette);
        image.PaperIsOne = frame::paperIsOneFromColourTable(palette);
    }
    return StatusOk;
}

} // namespace ny::codeone
