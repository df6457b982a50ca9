// JPEG and PNM pictures through the tool's decoders, laid out as the other decoders lay them out.
#include <cstring>

#include "decode/picture.h"
#include "outside/image_reader/output.h"

namespace ny::image_reader {

Status readDecoded(const char* fileName, bool pixels, Output& out) {
    namespace d = nyvorn::decode;
    const d::Format format = d::sniffFile(fileName);
    if (!d::formatAvailable(format)) return StatusImageUnsupported;
    std::string error;
    auto source = d::openPictureFile(fileName, format, {}, error);
    d::Picture picture;
    if (!source) return StatusImageCannotOpen;
    if (!source->next(picture, error))
        return error.find("more than the limit") != std::string::npos ? StatusImageTooLarge
                                                                      : StatusImageDamaged;
    Layout layout;
    layout.width = picture.width, layout.height = picture.height;
    layout.bitCount = picture.bitsPerPixel;
    layout.colours = picture.bitsPerPixel == 1 ? 2 : picture.bitsPerPixel == 8 ? 256 : 0;
    layout.xDpi = picture.xDpi, layout.yDpi = picture.yDpi;
    if (const Status s = out.begin(layout, pixels); s != StatusOk) return s;
    if (picture.bitsPerPixel == 1) {
        out.setColour(0, 255, 255, 255); // a set bit is ink
        out.setColour(1, 0, 0, 0);
    } else if (picture.bitsPerPixel == 8) {
        out.greyRamp(256);
    }
    out.settlePolarity();
    if (!pixels) return StatusOk;
    const std::size_t bytes = std::size_t(picture.stride);
    for (int y = 0; y < picture.height; ++y) std::memcpy(out.row(y), picture.row(y), bytes);
    out.keep();
    return StatusOk;
}

} // namespace ny::image_reader
