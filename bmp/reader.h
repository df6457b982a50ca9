// Reading a BMP file into a header buffer and a pixel block.
#pragma once

#include <cstdint>
#include <cstdio>

#include "frame/call.h"
#include "nyvorn/bmp.h"

namespace ny::bmp {

using frame::Status;

// Reads `fileName`: fills `header` (zeroed first) and `image` (geometry, resolution, and with
// `pixels` a new locked zero-filled block holding the rows in file order). On failure the image
// holds no memory.
Status readFile(const char* fileName, bool pixels, ImageDescriptor& image, HeaderBuffer& header);

// Whether a run of `count` pixels placed at (x, y) leaves the image. Compared without a sum, so
// that no position, however far deltas moved it, can wrap the test.
inline bool runOutside(uint64_t x, uint64_t y, uint64_t count, uint64_t width, uint64_t height) {
    return y >= height || x >= width || count > width - x;
}

// Decodes RLE8 or RLE4 pixel data from `file` into `block` (stride bytesPerRow, height rows).
Status decodeRle(std::FILE* file, uint32_t compression, const ImageDescriptor& image, uint8_t* block);

} // namespace ny::bmp
