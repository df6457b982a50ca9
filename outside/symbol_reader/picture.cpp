// Turning the caller's pixels into the working picture.
//
// One-bit rows are copied a byte at a time through a bit-reversal table when the leftmost pixel
// is the least significant bit, and inverted when a set bit is light, so that every later stage
// sees dark as 1 whatever the picture's polarity. Pictures of 4, 8 and 24 bits per pixel are
// first counted into a histogram of grey levels (0.30 red + 0.59 green + 0.11 blue); the level
// that best splits that histogram into a dark and a light class (largest variance between the two
// classes) is the threshold. With the local threshold the grey levels are smoothed and go to the
// binarizer's adaptive method instead, which compares each pixel with the levels around it.
//
// The columns, which the bar tracer reads across bars that run along the rows, are transposed in
// 8 x 8 blocks: a byte of eight rows gathered into a word, its bits exchanged across the diagonal
// in three swaps of ever larger squares, the word's bytes then a byte of eight column rows.
#include "outside/symbol_reader/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "binarize/binarize.h"

namespace ny::symbol_reader {
namespace {

constexpr std::array<uint8_t, 256> reversedBits() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[size_t(i)] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kReversed = reversedBits();

// Every bit of a byte twice, most significant first.
constexpr std::array<uint16_t, 256> doubledBits() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) t[size_t(i)] |= uint16_t(3u << (2 * b));
    return t;
}
constexpr std::array<uint16_t, 256> kDoubled = doubledBits();

uint8_t grey(uint8_t blue, uint8_t green, uint8_t red) {
    return uint8_t((77u * red + 151u * green + 28u * blue + 128) >> 8);
}

// The grey level of pixel x of a row of 4, 8 or 24 bits.
uint8_t level(const Source& s, const uint8_t* row, int x) {
    switch (s.bitCount) {
    case 4:
        return s.luminance[x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
    case 8:
        return s.luminance[row[x]];
    default:
        return grey(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
}

void copyBits(const Source& s, Picture& p) {
    const std::size_t bytes = (std::size_t(s.width) + 7) / 8;
    const uint8_t flip = s.oneIsDark ? 0x00 : 0xFF;
    const uint8_t tail = s.width % 8 ? uint8_t(0xFF00 >> (s.width % 8)) : uint8_t{0xFF};
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* in = s.firstRow + y * s.rowStep;
        uint8_t* out = p.bits.data() + std::size_t(y) * p.stride;
        if (s.lsbFirst)
            for (std::size_t i = 0; i < bytes; ++i) out[i] = kReversed[in[i]] ^ flip;
        else
            for (std::size_t i = 0; i < bytes; ++i) out[i] = in[i] ^ flip;
        out[bytes - 1] &= tail;
    }
}

void threshold(const Source& s, Picture& p) {
    uint64_t histogram[256] = {};
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* in = s.firstRow + y * s.rowStep;
        for (int x = 0; x < s.width; ++x) ++histogram[level(s, in, x)];
    }
    const int cut = otsuThreshold(histogram);
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* in = s.firstRow + y * s.rowStep;
        uint8_t* out = p.bits.data() + std::size_t(y) * p.stride;
        for (int x = 0; x < s.width; ++x)
            if (level(s, in, x) < cut) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

// An 8 x 8 block of bits, row i in the i-th byte from the top and column j in bit 7 - j of its
// byte, exchanged across the diagonal.
uint64_t transposeBlock(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

} // namespace

int otsuThreshold(const uint64_t histogram[256]) {
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += double(histogram[i]);
        sum += double(i) * double(histogram[i]);
    }
    double below = 0, sumBelow = 0, best = -1;
    int cut = 128;
    for (int t = 1; t < 256; ++t) {
        below += double(histogram[t - 1]);
        sumBelow += double(t - 1) * double(histogram[t - 1]);
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double meanBelow = sumBelow / below, meanAbove = (sum - sumBelow) / above;
        const double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) best = between, cut = t;
    }
    return cut;
}

ColumnRows::ColumnRows(const Picture& picture)
    : picture_(picture), stride_((std::size_t(picture.height) + 63) / 64 * 8),
      made_((std::size_t(picture.width) + 7) / 8, 0) {}

const uint8_t* ColumnRows::row(int x) {
    const std::size_t strip = std::size_t(x) / 8;
    if (!made_[strip]) makeStrip(strip);
    return bits_.data() + std::size_t(x) * stride_;
}

void ColumnRows::makeStrip(std::size_t bx) {
    if (bits_.empty()) bits_.assign(stride_ * std::size_t(picture_.width), 0);
    made_[bx] = 1;
    const int columns = std::min(8, picture_.width - int(8 * bx));
    uint8_t* out = bits_.data() + 8 * bx * stride_;
    for (int y0 = 0; y0 < picture_.height; y0 += 8) {
        const int rows = std::min(8, picture_.height - y0);
        uint64_t block = 0;
        for (int i = 0; i < rows; ++i) block |= uint64_t(picture_.row(y0 + i)[bx]) << (56 - 8 * i);
        if (!block) continue;
        block = transposeBlock(block);
        for (int j = 0; j < columns; ++j)
            out[std::size_t(j) * stride_ + std::size_t(y0 / 8)] = uint8_t(block >> (56 - 8 * j));
    }
}

void doublePicture(const Picture& p, Picture& d) {
    d.width = 2 * p.width;
    d.height = 2 * p.height;
    d.stride = (std::size_t(d.width) + 63) / 64 * 8;
    d.bits.assign(d.stride * std::size_t(d.height), 0);
    const std::size_t bytes = (std::size_t(p.width) + 7) / 8;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* in = p.row(y);
        uint8_t* out = d.bits.data() + std::size_t(2 * y) * d.stride;
        for (std::size_t i = 0; i < bytes; ++i) {
            const uint16_t w = kDoubled[in[i]];
            out[2 * i] = uint8_t(w >> 8);
            if (2 * i + 1 < d.stride) out[2 * i + 1] = uint8_t(w);
        }
        std::memcpy(out + d.stride, out, d.stride);
    }
}

// How far below the local mean a pixel must lie, against the local contrast, to be dark. The
// binarizer's own value suits text, thin strokes on much paper; over a symbol, half of whose
// modules are dark, it puts the threshold next to the level of faint ink, and noise then breaks
// up the dark modules. This one keeps the threshold near the middle of the two levels while flat
// paper still stays light. Measured with bench_symbol_boards, before the smoothing below (400 to
// 500 boards a run): the
// symbols of 8-bit boards with faint ink read 95.7 to 97.8 % at 0.30, 98.5 % at 0.12 and at
// 0.04 (where flat paper turns speckled), 100 % at 0.08.
constexpr double kSymbolSensitivity = 0.08;

// The grey levels smoothed with the kernel 1 2 1 across and down, in place, before the local
// threshold: it leaves the noise of a pixel at 0.375 of its standard deviation, while the middle
// of a module of three pixels or more keeps its level. Measured with bench_symbol_boards on 3 600
// boards (seeds 1, 3, 102, 103; 7 150 symbols): 12 symbols missed without it, 3 with it, all of
// them faint ink at 8 bits; the local threshold takes about 8 % more time.
void smoothGrey(std::vector<uint8_t>& grey, int width, int height) {
    const std::size_t w = std::size_t(width);
    std::vector<uint16_t> row(w);
    std::vector<uint8_t> above(w), here(w);
    for (int y = 0; y < height; ++y) {
        uint8_t* g = grey.data() + std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned l = g[x > 0 ? x - 1 : x], r = g[x + 1 < w ? x + 1 : x];
            row[x] = uint16_t(l + 2u * g[x] + r);
        }
        for (std::size_t x = 0; x < w; ++x) g[x] = uint8_t((row[x] + 2) >> 2);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* g = grey.data() + std::size_t(y) * w;
        const uint8_t* down = grey.data() + std::size_t(y + 1 < height ? y + 1 : y) * w;
        std::copy(g, g + w, here.begin());
        if (y == 0) above = here;
        for (std::size_t x = 0; x < w; ++x) g[x] = uint8_t((above[x] + 2u * here[x] + down[x] + 2) >> 2);
        above.swap(here);
    }
}

// The grey levels of the picture, then the binarizer's adaptive method (with its window for a
// picture of unknown resolution).
void localThreshold(const Source& s, Picture& p) {
    std::vector<uint8_t> grey(std::size_t(s.width) * std::size_t(s.height));
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* in = s.firstRow + y * s.rowStep;
        uint8_t* out = grey.data() + std::size_t(y) * std::size_t(s.width);
        for (int x = 0; x < s.width; ++x) out[x] = level(s, in, x);
    }
    smoothGrey(grey, s.width, s.height);
    nyvorn::binarize::Options options;
    options.method = nyvorn::binarize::Method::Adaptive;
    options.sensitivity = kSymbolSensitivity;
    nyvorn::binarize::binarize({grey.data(), s.width, s.height, s.width, 8, 0, 0}, p.bits.data(),
                               std::ptrdiff_t(p.stride), options);
}

void makePicture(const Source& source, Picture& picture, bool local) {
    picture.width = source.width;
    picture.height = source.height;
    picture.stride = (std::size_t(source.width) + 63) / 64 * 8;
    picture.bits.assign(picture.stride * std::size_t(source.height), 0);
    if (source.bitCount == 1)
        copyBits(source, picture);
    else if (local)
        localThreshold(source, picture);
    else
        threshold(source, picture);
}

} // namespace ny::symbol_reader
