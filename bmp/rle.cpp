// RLE8 and RLE4 pixel data.
#include "bmp/reader.h"

namespace ny::bmp {

Status decodeRle(std::FILE*, uint32_t, const ImageDescriptor&, uint8_t*) {
    // Compressed pixel data is not decoded yet.
    return StatusBmpUnsupported;
}

} // namespace ny::bmp
