// Row-to-runs extraction.
//
// The current colour before a byte is the colour of the pixel just before it (paper before the
// row). A byte made only of that colour carries no transition. Any other byte goes through one of
// 256 byte decoders: the byte is XORed with the all-other-colour byte, so that 1 bits mark pixels
// of the current colour, and the decoder for that index holds the offsets inside the byte where
// the colour changes. A decoder is a fixed store of eight 16-bit words (base + offset) of which
// `count` are kept, so a mixed byte costs one look-up and a straight-line store, never a loop over
// its pixels. One table serves each bit order; the least-significant-first table holds at index v
// the decoder of the bit-reversed index.
//
// The plain form walks the row a byte at a time and keeps the current colour as it goes. The fast
// form (x86 hosts, SSE2) works in two passes over the row. Since the colour before a byte is the
// last pixel of the byte before it, the decoder indices of 16 bytes come out of a few vector
// operations at once, with no byte waiting for the one before it; the first pass stores them and
// a mask of the bytes that hold a change. The second pass steps through the set bits of the mask
// and runs only those bytes' decoders, so runs of uniform bytes cost no branch and no decoder, and
// the only branch that depends on the picture ends each 64 bytes' mask. On the standard page
// (bench/runs.cpp, instruction counts of a cache-and-branch simulator) that is 5.6 million
// instructions against 9.3 million for a walk over 64-bit blocks that skipped uniform blocks by test
// and decoded all eight bytes of every mixed block (more than half of those bytes hold no change),
// with the same number of mispredicted branches; 0.77 ms against 1.26 ms.
//
// Colour changes inside the padding bits of the last byte give positions >= width; they are the
// last ones written, and are dropped from the end before the four terminators are appended.
#include <bit>

#include "runs/runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ny::runs {
namespace {

// The 256 decoders of one bit order.
struct DecoderTable {
    // Eight 16-bit offsets of colour changes, low word first, unused ones 8; one aligned 16-byte
    // load for the fast walk.
    alignas(16) std::uint64_t offsets[256][2];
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

#if defined(__SSE2__)

// The first position of each byte of a 64-byte group, in eight 16-bit lanes.
struct ByteBases {
    alignas(16) std::uint16_t lanes[64][8];
};
constexpr ByteBases makeByteBases() {
    ByteBases bases{};
    for (unsigned j = 0; j < 64; ++j)
        for (unsigned k = 0; k < 8; ++k) bases.lanes[j][k] = static_cast<std::uint16_t>(8 * j);
    return bases;
}
constexpr ByteBases kByteBases = makeByteBases();

// The decoder indices of 16 bytes x: each byte XOR the all-other-colour byte of the pixel before
// it, the last pixel of the byte before it (`previous` holds those bytes, lane by lane).
template <bool LsbFirst>
inline __m128i chunkIndices(__m128i x, __m128i previous) {
    const __m128i beforeIsZero =
        LsbFirst ? _mm_cmpgt_epi8(previous, _mm_set1_epi8(-1))
                 : _mm_cmpeq_epi8(_mm_and_si128(previous, _mm_set1_epi8(1)), _mm_setzero_si128());
    return _mm_xor_si128(x, beforeIsZero);
}

// The fast walk: indices and the mask of changing bytes first, then the decoders of those bytes.
// Rows of 16 bytes or more (128 pixels); narrower ones take the plain walk.
template <bool LsbFirst>
RunWord* decodeChunks(const std::uint8_t* row, RunWord* p, std::uint32_t n, unsigned before) {
    constexpr std::uint32_t kMaxBytes = kMaxLineLength / 8 + 1;
    alignas(16) std::uint8_t index[kMaxBytes + 15];
    std::uint64_t changing[(kMaxBytes + 63) / 64]; // bit j % 64 of word j / 64: byte j holds a change
    const __m128i noChange = _mm_set1_epi8(-1);
    // The indices of the 16 bytes from `at` on, stored, and the mask of those that hold a change.
    auto indexChunk = [&](std::uint32_t at, __m128i previous) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        const __m128i idx = chunkIndices<LsbFirst>(x, previous);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + at), idx);
        return static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(idx, noChange)) & 0xFFFF);
    };
    // The bytes before those of a chunk: the row's own from one byte further back, and for the
    // first chunk its own shifted by one after a byte of the colour before the row.
    auto previousOf = [row](std::uint32_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at - 1));
    };
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i firstPrevious =
        _mm_or_si128(_mm_slli_si128(first, 1), _mm_cvtsi32_si128(static_cast<int>(0 - before) & 0xFF));
    const std::uint32_t chunks = n / 16, groups = (n + 63) / 64;
    auto chunk = [&](std::uint32_t c) { return indexChunk(16 * c, previousOf(16 * c)); };
    std::uint32_t c = 0;
    for (; c + 4 <= chunks; c += 4)
        changing[c / 4] = (c == 0 ? indexChunk(0, firstPrevious) : chunk(c)) | chunk(c + 1) << 16 |
                          chunk(c + 2) << 32 | chunk(c + 3) << 48;
    if (c / 4 < groups) {
        // The last group, partly covered by whole chunks.
        std::uint64_t bits = 0;
        for (unsigned k = 0; c < chunks; ++k, ++c)
            bits |= (c == 0 ? indexChunk(0, firstPrevious) : chunk(c)) << (16 * k);
        changing[groups - 1] = bits;
    }
    if (n % 16) {
        // The last 16 bytes of the row, overlapping the chunk before: shared bytes get the same
        // index and the same mask bit twice.
        const std::uint32_t at = n - 16, shift = at % 64;
        const std::uint64_t bits = indexChunk(at, previousOf(at));
        changing[at / 64] |= bits << shift;
        if (shift > 48) changing[at / 64 + 1] |= bits >> (64 - shift);
    }
    // Each decoder stores all eight of its words. Byte j's decoder stores from at most 8j words
    // after the first on, so every store stays inside the share of the output that the row's own
    // bytes may fill; what follows overwrites the words past its count.
    const DecoderTable& table = LsbFirst ? kLsbDecoders : kMsbDecoders;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const __m128i groupBase = _mm_set1_epi16(static_cast<short>(512 * g));
        const std::uint8_t* groupIndex = index + 64 * g;
        for (std::uint64_t bits = changing[g]; bits; bits &= bits - 1) {
            const unsigned j = static_cast<unsigned>(std::countr_zero(bits));
            const unsigned v = groupIndex[j];
            const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(table.offsets[v]));
            const __m128i bytePosition =
                _mm_load_si128(reinterpret_cast<const __m128i*>(kByteBases.lanes[j]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_add_epi16(_mm_add_epi16(offsets, groupBase), bytePosition));
            p += table.count[v];
        }
    }
    return p;
}

#endif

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
#if defined(__SSE2__)
    RunWord* const p = n < 16     ? decodeBytes(row, out + 1, n, before, lsbFirst)
                       : lsbFirst ? decodeChunks<true>(row, out + 1, n, before)
                                  : decodeChunks<false>(row, out + 1, n, before);
#else
    RunWord* const p = decodeBytes(row, out + 1, n, before, lsbFirst);
#endif
    return finish(out, p, width);
}

std::size_t rowToRunsPlain(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                           bool lsbFirst) {
    out[0] = 0;
    return finish(out, decodeBytes(row, out + 1, (width + 7) / 8, paperIsOne ? 1 : 0, lsbFirst), width);
}

} // namespace ny::runs
