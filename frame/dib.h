// What the modules share about device-independent pictures: how their rows are stored and what
// the compression word of their header means.
#pragma once

#include <cstdint>

namespace ny::frame {

// The compression word of a DIB header: uncompressed, run-length coded with 8 or 4 bits per
// pixel, or uncompressed with the three channel masks right behind the 40-byte header.
enum DibCompression : uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Bytes of one stored row of a device-independent picture, padded to a multiple of 4. In 64 bits,
// so that no width wraps it; callers hold the result to the 31-bit fields of the descriptor.
inline constexpr int64_t dibRowBytes(int64_t bitsPerPixel, int64_t width) {
    return (bitsPerPixel * width + 31) / 32 * 4;
}

} // namespace ny::frame
