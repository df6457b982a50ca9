// The BMP file format as the module reads and writes it.
#pragma once

#include <cstdint>

#include "frame/dib.h"

namespace ny::bmp {

inline constexpr uint16_t FileType = 0x4D42; // "BM"
inline constexpr uint32_t FileHeaderSize = 14;
inline constexpr uint32_t CoreHeaderSize = 12;
inline constexpr uint32_t InfoHeaderSize = 40;

using enum frame::DibCompression; // BiRgb, BiRle8, BiRle4, BiBitfields

// Largest row and block the descriptor's 31-bit fields can describe.
inline constexpr int64_t MaxImageBytes = 0x7FFF'FFFF;

using frame::readLe16;
using frame::readLe32;

// Dots per inch from pixels per metre, rounded half away from zero; a negative value gives 0, so
// that no resolution reaches the flag bits of the descriptor's resolution word.
inline uint32_t dotsPerInch(int32_t pelsPerMetre) {
    if (pelsPerMetre <= 0) return 0;
    return static_cast<uint32_t>((int64_t(pelsPerMetre) * 254 + 5000) / 10000);
}

} // namespace ny::bmp
