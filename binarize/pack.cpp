#include "binarize/pack.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nyvorn::binarize {
namespace {

// Bit i of a comparison mask is pixel i; in a 1-bit row pixel 0 is the most significant bit.
struct Reversed {
    uint8_t of[256];
    constexpr Reversed() : of() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b) r |= (i >> b & 1) << (7 - b);
            of[i] = uint8_t(r);
        }
    }
};
constexpr Reversed reversed;

// The pixels from `x` to the end of the row, one at a time; the last byte's unused bits stay clear.
template <class Threshold>
void packTail(const uint8_t* grey, Threshold threshold, uint8_t* out, int x, int width) {
    for (; x < width; x += 8) {
        uint8_t byte = 0;
        const int end = x + 8 < width ? x + 8 : width;
        for (int i = x; i < end; ++i) byte |= uint8_t((grey[i] < threshold(i)) << (7 - (i - x)));
        out[x / 8] = byte;
    }
}

// Sixteen pixels a step while they last; returns where the rest begins. `thresholdsAt(x)` loads
// the sixteen thresholds from x.
#if defined(__SSE2__)
template <class Thresholds>
int packSixteens(const uint8_t* grey, Thresholds thresholdsAt, uint8_t* out, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        // max(g, t) == g exactly where g >= t: that is paper.
        const int paper = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, thresholdsAt(x)), g));
        const int ink = ~paper & 0xFFFF;
        out[x / 8] = reversed.of[ink & 0xFF];
        out[x / 8 + 1] = reversed.of[ink >> 8];
    }
    return x;
}
#endif

} // namespace

void packBelow(const uint8_t* grey, const uint8_t* thresholds, uint8_t* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    x = packSixteens(
        grey,
        [thresholds](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + at)); },
        out, width);
#endif
    packTail(
        grey, [thresholds](int i) { return int(thresholds[i]); }, out, x, width);
}

void packBelowLevel(const uint8_t* grey, int level, uint8_t* out, int width) {
    const int bytes = (width + 7) / 8;
    if (level <= 0 || level >= 256) {
        std::memset(out, level <= 0 ? 0 : 0xFF, std::size_t(bytes));
        if (level > 0 && width % 8) out[bytes - 1] = uint8_t(0xFF00 >> (width % 8));
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(char(level));
    x = packSixteens(
        grey, [t](int) { return t; }, out, width);
#endif
    packTail(
        grey, [level](int) { return level; }, out, x, width);
}

} // namespace nyvorn::binarize
