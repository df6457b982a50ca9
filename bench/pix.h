// Conversion between the benchmarks' 1-bit pages and Leptonica's PIX, for the programs that run
// Leptonica beside the modules. Both layouts keep ink as a set bit and the leftmost pixel in the
// most significant bit; a PIX holds each row as native 32-bit words, our pages as bytes, so the
// conversion only regroups bytes into words (and back).
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <vector>

#include "bench/page_generator.h"

namespace ny::bench {

// A new 1-bit PIX of the rows at `bits` (top-down, `stride` bytes a row, a multiple of 4).
inline PIX* pixOf(const uint8_t* bits, int width, int height, int stride) {
    PIX* pix = pixCreate(width, height, 1);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + std::size_t(y) * stride;
        for (int w = 0; w < wpl; ++w) {
            const uint8_t* b = row + 4 * w;
            data[std::size_t(y) * wpl + w] =
                l_uint32(b[0]) << 24 | l_uint32(b[1]) << 16 | l_uint32(b[2]) << 8 | b[3];
        }
    }
    return pix;
}

inline PIX* pixOf(const Page& page) {
    return pixOf(page.bits.data(), page.width, page.height, page.stride);
}

// The rows of a 1-bit PIX in our layout, `stride` bytes a row (at least 4 * its words per line).
inline std::vector<uint8_t> bitsOf(PIX* pix, int stride) {
    const int height = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    std::vector<uint8_t> bits(std::size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits.data() + std::size_t(y) * stride;
        for (int w = 0; w < wpl && 4 * w + 3 < stride; ++w) {
            const l_uint32 v = data[std::size_t(y) * wpl + w];
            row[4 * w] = uint8_t(v >> 24), row[4 * w + 1] = uint8_t(v >> 16);
            row[4 * w + 2] = uint8_t(v >> 8), row[4 * w + 3] = uint8_t(v);
        }
    }
    return bits;
}

} // namespace ny::bench
