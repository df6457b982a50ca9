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

// Little-endian words at any address.
inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t readLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The fields of a 40-byte info header or a 12-byte core header, read byte by byte, so that a
// header at any address and of either size reads the same on every target. Of a header of any
// other size only its size is read.
struct DibHeader {
    uint32_t size = 0;
    int64_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = 0, coloursUsed = 0;
    const uint8_t* table = nullptr; // colour table or masks, right behind the header

    bool core() const { return size == 12; }
    bool bitFields() const { return compression == BiBitfields; }
    // Channel mask i (red, green, blue) of a bit-fields header: the words right behind it.
    uint32_t mask(int i) const;
    bool bottomUp() const { return core() || height >= 0; }
};

DibHeader readDibHeader(const void* header);

// The colour table of a palette DIB (1, 4, 8 bits) as 2, 16 or 256 entries. With a used-colour
// count in range only that many entries are read; the rest repeat entry 0, which never wins a
// nearest-colour search over it, so the pixel values always name colours the table really holds.
void dibPalette(const DibHeader& header, NyRgbQuad out[256]);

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

// What every working descriptor starts from: the resolutions of the caller's descriptor without
// their flag bits, its own size, paper as 1, and nothing else yet.
ImageDescriptor workingDescriptor(const ImageDescriptor& caller);

// The working descriptor of a device-independent picture whose geometry has no fault: its sizes,
// rows of rowBytes, planes and depth from the header, the resolutions from the caller's descriptor
// without their flag bits, paper as 1; no pixel address, no handle (the form adds them, and the
// polarity a 1-bit picture's colour table gives).
ImageDescriptor dibDescriptor(const DibGeometry& geometry, uint16_t planes, uint16_t bitsPerPixel,
                              const ImageDescriptor& caller);

} // namespace ny::frame
