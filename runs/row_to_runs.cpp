// Row-to-runs extraction.
//
// The current colour before a byte is the colour of the pixel just before it (paper before the
// row). Bytes made only of that colour carry no transition and are stepped over by a block scan.
// The other bytes go through one of 256 byte decoders: the byte is XORed with the all-other-colour
// byte, so that 1 bits mark pixels of the current colour, and the decoder for that index holds the
// offsets inside the byte where the colour changes. A decoder is a fixed store of eight words
// (base + offset: two 64-bit adds and stores of four packed words each) of which `count` are kept,
// so a mixed byte costs one look-up and a straight-line store, never a loop over its pixels. One
// table serves each bit order; the least-significant-first table holds at index v the decoder of
// the bit-reversed index.
//
// The plain form walks the row a byte at a time and keeps the current colour as it goes, the way
// the decoders change it. The fast form (little-endian hosts) reads 64-bit blocks: since the colour
// after a byte is the colour of its last pixel, the decoder indices of all eight bytes of a block
// come out of a few word operations at once, with no decoder waiting for the one before it; four
// blocks of the current colour are stepped over with one test, and a mixed block has all eight
// bytes decoded without a branch (a byte of the current colour has index 255, whose decoder keeps
// nothing). On the standard page (bench/runs.cpp, and the instruction counts of a cache-and-branch
// simulator) the fast form takes 9.3 million instructions with 29 thousand mispredicted branches
// against 10.5 million and 247 thousand for the plain one, whose uniform-byte test follows the text
// and is mispredicted all along a text row; it ran 2.5 to 3 times faster in the same benchmark run.
//
// Colour changes inside the padding bits of the last byte give positions >= width; they are the
// last ones written, and are dropped from the end before the four terminators are appended.
#include <bit>

#include "runs/runs.h"

namespace ny::runs {
namespace {

// The 256 decoders of one bit order.
struct DecoderTable {
    std::uint64_t offsets[256][2]; // eight 16-bit offsets of colour changes, low word first; unused 8
    std::uint8_t count[256];
    std::uint8_t flips[256]; // 1 when the byte ends in the other colour
};

// The decoder of index v: its pixels are bits 7, 6, ..., 0 of v (most significant first) or bits
// 0, 1, ..., 7 (least significant first); a 1 bit is a pixel of the current colour.
constexpr DecoderTable makeDecoders(bool lsbFirst) {
    DecoderTable table{};
    for (unsigned v = 0; v < 256; ++v) {
        std::uint64_t offset[8] = {8, 8, 8, 8, 8, 8, 8, 8};
        unsigned count = 0, s = 1;
        for (unsigned j = 0; j < 8; ++j) {
            const unsigned b = (v >> (lsbFirst ? j : 7 - j)) & 1;
            if (b != s) {
                offset[count++] = j;
                s = b;
            }
        }
        for (unsigned j = 0; j < 8; ++j) table.offsets[v][j / 4] |= offset[j] << (16 * (j % 4));
        table.count[v] = static_cast<std::uint8_t>(count);
        table.flips[v] = s == 0;
    }
    return table;
}

constexpr DecoderTable kMsbDecoders = makeDecoders(false);
constexpr DecoderTable kLsbDecoders = makeDecoders(true);

constexpr unsigned reverseBits(unsigned v) {
    unsigned r = 0;
    for (unsigned j = 0; j < 8; ++j) r |= ((v >> j) & 1) << (7 - j);
    return r;
}

// The tables agree with each other, and reading the colour from the byte agrees with the
// decoders: the decoder of index v ends in the other colour exactly when the last pixel of v is 0.
constexpr bool tablesAgree() {
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned r = reverseBits(v);
        if (kLsbDecoders.count[v] != kMsbDecoders.count[r] ||
            kLsbDecoders.flips[v] != kMsbDecoders.flips[r] ||
            kLsbDecoders.offsets[v][0] != kMsbDecoders.offsets[r][0] ||
            kLsbDecoders.offsets[v][1] != kMsbDecoders.offsets[r][1])
            return false;
        if (kMsbDecoders.flips[v] != ((v & 1) == 0) || kLsbDecoders.flips[v] != ((v & 0x80) == 0))
            return false;
    }
    return true;
}
static_assert(tablesAgree(), "each bit order's decoder reads the same pixels");
static_assert(kMsbDecoders.count[0x55] == 8 && kMsbDecoders.offsets[0x55][1] == 0x0007000600050004ull);
static_assert(kMsbDecoders.count[0xFF] == 0 && kMsbDecoders.count[0x00] == 1 &&
              kMsbDecoders.flips[0x00] == 1);

constexpr std::uint64_t kLanes = 0x0001000100010001ull; // one in each 16-bit word
constexpr std::uint64_t kOnes = 0x0101010101010101ull;  // one in each byte

// Runs decoder v of `table` for the byte whose first position is `base` (in each 16-bit word).
inline RunWord* decode(RunWord* p, const DecoderTable& table, unsigned v, std::uint64_t base) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t lo = table.offsets[v][0] + base, hi = table.offsets[v][1] + base;
        std::memcpy(p, &lo, 8);
        std::memcpy(p + 4, &hi, 8);
    } else {
        for (unsigned j = 0; j < 8; ++j)
            p[j] = static_cast<RunWord>((base + (table.offsets[v][j / 4] >> (16 * (j % 4)))) & 0xFFFF);
    }
    return p + table.count[v];
}

// The plain walk, one byte after another, keeping the current colour as it goes.
RunWord* decodeBytes(const std::uint8_t* row, RunWord* p, std::uint32_t n, unsigned before, bool lsbFirst) {
    const DecoderTable& table = lsbFirst ? kLsbDecoders : kMsbDecoders;
    std::uint8_t same = static_cast<std::uint8_t>(0 - before); // eight pixels of the current colour
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t b = row[i];
        if (b == same) continue;
        const unsigned v = b ^ static_cast<std::uint8_t>(~same);
        p = decode(p, table, v, std::uint64_t{i} * 8 * kLanes);
        if (table.flips[v]) same = static_cast<std::uint8_t>(~same);
    }
    return p;
}

// The decoder indices of the eight bytes of block w at once: byte k XOR the all-other-colour byte
// of the pixel before it (the last pixel of byte k - 1, or `before` for byte 0).
template <bool LsbFirst>
inline std::uint64_t blockIndices(std::uint64_t w, unsigned before) {
    const std::uint64_t previous = (LsbFirst ? w << 1 : w << 8) | before;
    return w ^ (((previous & kOnes) ^ kOnes) * 0xFF);
}

template <bool LsbFirst>
inline unsigned lastPixel(std::uint64_t w) {
    return static_cast<unsigned>(w >> (LsbFirst ? 63 : 56)) & 1;
}

// The fast walk over 64-bit blocks (little-endian hosts).
template <bool LsbFirst>
RunWord* decodeBlocks(const std::uint8_t* row, RunWord* p, std::uint32_t n, unsigned before) {
    const DecoderTable& table = LsbFirst ? kLsbDecoders : kMsbDecoders;
    auto mixedBlock = [&table](RunWord* q, std::uint64_t index, std::uint32_t i) {
        const std::uint64_t base = std::uint64_t{i} * 8 * kLanes;
        q = decode(q, table, index & 0xFF, base);
        q = decode(q, table, (index >> 8) & 0xFF, base + 8 * kLanes);
        q = decode(q, table, (index >> 16) & 0xFF, base + 16 * kLanes);
        q = decode(q, table, (index >> 24) & 0xFF, base + 24 * kLanes);
        q = decode(q, table, (index >> 32) & 0xFF, base + 32 * kLanes);
        q = decode(q, table, (index >> 40) & 0xFF, base + 40 * kLanes);
        q = decode(q, table, (index >> 48) & 0xFF, base + 48 * kLanes);
        return decode(q, table, index >> 56, base + 56 * kLanes);
    };
    std::uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, row + i, 32);
        const std::uint64_t same = 0 - std::uint64_t{before};
        if (((w[0] ^ same) | (w[1] ^ same) | (w[2] ^ same) | (w[3] ^ same)) == 0) continue;
        for (unsigned k = 0; k < 4; ++k) {
            if (w[k] == 0 - std::uint64_t{before}) continue;
            p = mixedBlock(p, blockIndices<LsbFirst>(w[k], before), i + 8 * k);
            before = lastPixel<LsbFirst>(w[k]);
        }
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, row + i, 8);
        p = mixedBlock(p, blockIndices<LsbFirst>(w, before), i);
        before = lastPixel<LsbFirst>(w);
    }
    if (i < n) {
        // The last bytes, completed with bytes of their last pixel's colour, which emit nothing;
        // only the bytes that emit something are decoded, so nothing is stored beyond the share
        // of the output that the row's own bytes may fill.
        std::uint8_t tail[8];
        std::memset(tail, static_cast<std::uint8_t>(0 - ((row[n - 1] >> (LsbFirst ? 7 : 0)) & 1)), 8);
        std::memcpy(tail, row + i, n - i);
        std::uint64_t w;
        std::memcpy(&w, tail, 8);
        const std::uint64_t index = blockIndices<LsbFirst>(w, before);
        for (std::uint64_t mixed = ~index; mixed;) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(mixed)) & ~7u;
            p = decode(p, table, (index >> k) & 0xFF, (i + k / 8) * 8 * kLanes);
            mixed &= ~(std::uint64_t{0xFF} << k);
        }
    }
    return p;
}

// Drops the positions in the padding bits and appends the terminators.
std::size_t finish(RunWord* out, RunWord* p, std::uint32_t width) {
    while (p > out + 1 && p[-1] >= width) --p;
    for (int t = 0; t < 4; ++t) *p++ = static_cast<RunWord>(width);
    return static_cast<std::size_t>(p - out);
}

} // namespace

std::size_t rowToRuns(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                      bool lsbFirst) {
    const std::uint32_t n = (width + 7) / 8;
    const unsigned before = paperIsOne ? 1 : 0; // the row starts after a paper pixel
    out[0] = 0;
    RunWord* p;
    if constexpr (std::endian::native == std::endian::little)
        p = lsbFirst ? decodeBlocks<true>(row, out + 1, n, before)
                     : decodeBlocks<false>(row, out + 1, n, before);
    else
        p = decodeBytes(row, out + 1, n, before, lsbFirst);
    return finish(out, p, width);
}

std::size_t rowToRunsPlain(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                           bool lsbFirst) {
    out[0] = 0;
    return finish(out, decodeBytes(row, out + 1, (width + 7) / 8, paperIsOne ? 1 : 0, lsbFirst), width);
}

} // namespace ny::runs
