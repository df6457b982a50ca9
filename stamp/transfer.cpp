// The twelve transfer routines: 1 bit in either bit order, and 4, 8, 16, 24 and 32 bits opaque and
// transparent.
//
// 1 bit works on whole bytes. The working bitmap starts the text box at bit x mod 8, so working
// bit `from` and image pixel x sit at the same place in their bytes and each working byte lands on
// one image byte: text (0) becomes the ink bit and the cell (1) its inverse, which is the working
// byte XOR 0xFF when the ink bit is 1. The partial first and last bytes are merged under a mask.
// For the least-significant-first order each working byte is bit-reversed by a table first.
// The other depths pick a value per pixel from each working bit, most significant first.
#include "stamp/transfer.h"

#include <array>

namespace ny::stamp {
namespace {

constexpr std::array<uint8_t, 256> reversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b) r |= uint8_t((i >> b & 1) << (7 - b));
        t[std::size_t(i)] = r;
    }
    return t;
}();

bool isText(const uint8_t* working, int32_t bit) {
    return !(working[bit >> 3] >> (7 - (bit & 7)) & 1);
}

template <bool LsbFirst>
void transferBits(const uint8_t* working, int32_t from, uint8_t* row, int32_t x, int32_t count, uint32_t ink,
                  uint32_t) {
    const uint8_t flip = ink & 1 ? 0xFF : 0x00;
    const int32_t first = x >> 3, last = (x + count - 1) >> 3;
    const int32_t offset = (from >> 3) - first; // working byte of image byte i: i + offset
    // Masks of the pixels inside the run in the first and the last byte.
    const int head = x & 7, tail = (x + count - 1) & 7;
    uint8_t firstMask = uint8_t(0xFF >> head), lastMask = uint8_t(0xFF << (7 - tail));
    if (LsbFirst) firstMask = reversedBits[firstMask], lastMask = reversedBits[lastMask];
    for (int32_t i = first; i <= last; ++i) {
        const uint8_t source = working[i + offset];
        const uint8_t value = uint8_t((LsbFirst ? reversedBits[source] : source) ^ flip);
        uint8_t mask = 0xFF;
        if (i == first) mask &= firstMask;
        if (i == last) mask &= lastMask;
        row[i] = uint8_t((row[i] & ~mask) | (value & mask));
    }
}

template <bool EvenIsLow, bool Transparent>
void transferNibbles(const uint8_t* working, int32_t from, uint8_t* row, int32_t x, int32_t count,
                     uint32_t ink, uint32_t paper) {
    for (int32_t i = 0; i < count; ++i) {
        const bool text = isText(working, from + i);
        if (Transparent && !text) continue;
        const uint8_t value = uint8_t((text ? ink : paper) & 0x0F);
        const int32_t px = x + i;
        const bool low = (px & 1) != EvenIsLow; // odd pixel of a high-nibble-first byte, or the reverse
        uint8_t& byte = row[px >> 1];
        byte = low ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
    }
}

template <int Bytes, bool Transparent>
void transferPixels(const uint8_t* working, int32_t from, uint8_t* row, int32_t x, int32_t count,
                    uint32_t ink, uint32_t paper) {
    uint8_t* out = row + int64_t(x) * Bytes;
    for (int32_t i = 0; i < count; ++i, out += Bytes) {
        const bool text = isText(working, from + i);
        if (Transparent && !text) continue;
        const uint32_t value = text ? ink : paper;
        for (int b = 0; b < Bytes; ++b) out[b] = uint8_t(value >> 8 * b);
    }
}

} // namespace

Transfer transferFor(int bits, bool transparent, bool lsbFirst) {
    switch (bits) {
    case 1:
        return lsbFirst ? transferBits<true> : transferBits<false>;
    case 4:
        if (lsbFirst) return transparent ? transferNibbles<true, true> : transferNibbles<true, false>;
        return transparent ? transferNibbles<false, true> : transferNibbles<false, false>;
    case 8:
        return transparent ? transferPixels<1, true> : transferPixels<1, false>;
    case 16:
        return transparent ? transferPixels<2, true> : transferPixels<2, false>;
    case 24:
        return transparent ? transferPixels<3, true> : transferPixels<3, false>;
    case 32:
        return transparent ? transferPixels<4, true> : transferPixels<4, false>;
    default:
        return nullptr;
    }
}

} // namespace ny::stamp
