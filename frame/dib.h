// What the modules share about device-independent pictures: how their rows are stored and what
// the compression word of their header means.
#pragma once

#include <cstdint>

#include "nyvorn/common.h"

namespace ny::frame {

// The compression word of a DIB header: uncompressed, run-length coded with 8 or 4 bits per
// pixel, or uncompressed with the three channel masks right behind the 40-byte header.
enum DibCompression : uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Bytes of one stored row of a device-independent picture, padded to a multiple of 4. In 64 bits,
// so that no width wraps it; callers hold the result to the 31-bit fields of the descriptor.
inline constexpr int64_t dibRowBytes(int64_t bitsPerPixel, int64_t width) {
    return (bitsPerPixel * width + 31) / 32 * 4;
}

// The first size of a DIB's geometry that the descriptor's 31-bit fields cannot hold, in the
// order they are checked.
enum class DibSizeFault { None, Width, RowBytes, Height };

// A DIB header's geometry: the sizes without their signs (a negative height is a top-down
// picture), the stored row size.
struct DibGeometry {
    int64_t width = 0, height = 0, rowBytes = 0;

    DibSizeFault fault() const {
        if (width > 0x7FFF'FFFF) return DibSizeFault::Width;
        if (rowBytes > 0x7FFF'FFFF) return DibSizeFault::RowBytes;
        if (height > 0x7FFF'FFFF) return DibSizeFault::Height;
        return DibSizeFault::None;
    }
};

inline DibGeometry dibGeometry(int64_t width, int64_t height, int64_t bitsPerPixel) {
    DibGeometry g;
    g.width = width < 0 ? -width : width;
    g.height = height < 0 ? -height : height;
    g.rowBytes = dibRowBytes(bitsPerPixel, g.width);
    return g;
}

// The working descriptor of a device-independent picture whose geometry has no fault: its sizes,
// rows of rowBytes, planes and depth from the header, the resolutions from the caller's descriptor
// without their flag bits, paper as 1; no pixel address, no handle (the form adds them, and the
// polarity a 1-bit picture's colour table gives).
ImageDescriptor dibDescriptor(const DibGeometry& geometry, uint16_t planes, uint16_t bitsPerPixel,
                              const ImageDescriptor& caller);

} // namespace ny::frame
