// Row-to-runs extraction.
//
// A row is read a byte at a time while keeping the colour of the pixel just before the byte (paper
// at the start). Bytes made only of that colour carry no transition; a block scan steps over them
// eight bytes per comparison. Any other byte goes through one of 256 byte decoders: the byte is
// XORed with the all-other-colour byte, so that 1 bits mark pixels of the current colour, and the
// decoder for that index lists the offsets inside the byte where the colour changes and whether the
// byte ends in the other colour. A decoder is a fixed store of eight words (base + offset) of which
// `count` are kept, so a mixed byte costs one look-up and a straight-line store, never a loop over
// its pixels. One table serves each bit order; the least-significant-first table holds at index v
// the decoder of the bit-reversed index.
//
// Colour changes inside the padding bits of the last byte give positions >= width; they are the
// last ones written, and are dropped from the end before the four terminators are appended.
#include "runs/runs.h"

#include <array>
#include <bit>

namespace ny::runs {
namespace {

struct ByteDecoder {
    RunWord offset[8]; // positions of the colour changes inside the byte; unused slots are 8
    std::uint8_t count;
    std::uint8_t flips; // 1 when the byte ends in the other colour
};

using DecoderTable = std::array<ByteDecoder, 256>;

// The decoder of index v: its pixels are bits 7, 6, ..., 0 of v (most significant first) or bits
// 0, 1, ..., 7 (least significant first); a 1 bit is a pixel of the current colour.
constexpr DecoderTable makeDecoders(bool lsbFirst) {
    DecoderTable table{};
    for (unsigned v = 0; v < 256; ++v) {
        ByteDecoder d{};
        unsigned s = 1;
        for (unsigned j = 0; j < 8; ++j) d.offset[j] = 8;
        for (unsigned j = 0; j < 8; ++j) {
            unsigned b = (v >> (lsbFirst ? j : 7 - j)) & 1;
            if (b != s) {
                d.offset[d.count++] = static_cast<RunWord>(j);
                s = b;
            }
        }
        d.flips = s == 0;
        table[v] = d;
    }
    return table;
}

constexpr DecoderTable kMsbDecoders = makeDecoders(false);
constexpr DecoderTable kLsbDecoders = makeDecoders(true);

constexpr std::uint8_t reverseBits(unsigned v) {
    unsigned r = 0;
    for (unsigned j = 0; j < 8; ++j) r |= ((v >> j) & 1) << (7 - j);
    return static_cast<std::uint8_t>(r);
}

constexpr bool sameDecoder(const ByteDecoder& a, const ByteDecoder& b) {
    if (a.count != b.count || a.flips != b.flips) return false;
    for (unsigned j = 0; j < 8; ++j)
        if (a.offset[j] != b.offset[j]) return false;
    return true;
}

constexpr bool lsbTableIsReversedMsb() {
    for (unsigned v = 0; v < 256; ++v)
        if (!sameDecoder(kLsbDecoders[v], kMsbDecoders[reverseBits(v)])) return false;
    return true;
}
static_assert(lsbTableIsReversedMsb(), "each bit order's decoder reads the same pixels");
static_assert(kMsbDecoders[0x55].count == 8 && kMsbDecoders[0x55].flips == 0);
static_assert(kMsbDecoders[0xFF].count == 0 && kMsbDecoders[0x00].count == 1 &&
              kMsbDecoders[0x00].flips == 1);

// Index of the first byte at or after i (below n) that differs from `same`, or n.
inline std::uint32_t skipUniform(const std::uint8_t* row, std::uint32_t i, std::uint32_t n,
                                 std::uint8_t same) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = 0x0101010101010101ull * same;
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, row + i, 8);
            if (std::uint64_t diff = w ^ pattern) return i + (std::countr_zero(diff) >> 3);
            i += 8;
        }
    }
    while (i < n && row[i] == same) ++i;
    return i;
}

} // namespace

std::size_t rowToRuns(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                      bool lsbFirst) {
    const DecoderTable& decoders = lsbFirst ? kLsbDecoders : kMsbDecoders;
    const std::uint32_t n = (width + 7) / 8;
    RunWord* p = out;
    *p++ = 0;
    std::uint8_t same = paperIsOne ? 0xFF : 0x00; // the all-current-colour byte
    std::uint32_t i = 0;
    while (i < n) {
        const std::uint8_t b = row[i];
        if (b == same) {
            i = skipUniform(row, i + 1, n, same);
            continue;
        }
        const ByteDecoder& d = decoders[b ^ static_cast<std::uint8_t>(~same)];
        const auto base = static_cast<RunWord>(i * 8);
        for (unsigned j = 0; j < 8; ++j) p[j] = static_cast<RunWord>(base + d.offset[j]);
        p += d.count;
        same ^= static_cast<std::uint8_t>(-d.flips);
        ++i;
    }
    while (p > out + 1 && p[-1] >= width) --p;
    for (int t = 0; t < 4; ++t) *p++ = static_cast<RunWord>(width);
    return static_cast<std::size_t>(p - out);
}

} // namespace ny::runs
