// The fill routines, one span writer per pixel depth behind one clipping front.
//
// A rectangle is its first row's span, written by the depth's span writer, then copied onto
// the rows below. 1 and 4 bits per pixel mask the partial bytes at both ends of a span and
// write whole bytes between; 8 bits and more write one pixel and then copy the written part
// onto the rest, doubling it each time.
#include "fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ny::codeone {

int Canvas::rowPixels() const {
    const long long bytes = std::llabs(static_cast<long long>(step));
    long long pixels = 0;
    switch (bitsPerPixel) {
    case 1:
        pixels = bytes * 8;
        break;
    case 4:
        pixels = bytes * 2;
        break;
    case 8:
        pixels = bytes;
        break;
    case 16:
        pixels = bytes / 2;
        break;
    case 24:
        pixels = bytes / 3;
        break;
    case 32:
        pixels = bytes / 4;
        break;
    default:
        break;
    }
    return int(std::min<long long>(pixels, 0x7FFFFFFF));
}

namespace {

uint8_t* rowAt(const Canvas& c, int y) {
    return c.top + std::ptrdiff_t(y) * c.step;
}

// The bytes b0 ... b1 that hold pixels x0 ... x1 - 1, with the masks of those pixels in the
// first and the last byte (one combined mask when they are the same byte).
struct ByteSpan {
    int b0, b1;
    uint8_t head, tail;
};

ByteSpan byteSpan(const Canvas& c, int x0, int x1) {
    ByteSpan s;
    if (c.bitsPerPixel == 1) {
        s.b0 = x0 / 8;
        s.b1 = (x1 - 1) / 8;
        if (c.lsbFirst) {
            s.head = uint8_t(0xFF << (x0 % 8));
            s.tail = uint8_t(0xFF >> (7 - (x1 - 1) % 8));
        } else {
            s.head = uint8_t(0xFF >> (x0 % 8));
            s.tail = uint8_t(0xFF << (7 - (x1 - 1) % 8));
        }
    } else { // 4 bits: the even pixel of a byte is its high nibble unless lsbFirst
        const uint8_t even = c.lsbFirst ? 0x0F : 0xF0;
        s.b0 = x0 / 2;
        s.b1 = (x1 - 1) / 2;
        s.head = x0 % 2 ? uint8_t(~even) : 0xFF;
        s.tail = x1 % 2 ? even : 0xFF;
    }
    if (s.b0 == s.b1) s.head = s.tail = uint8_t(s.head & s.tail);
    return s;
}

// Writes the byte pattern `fill` under the span's masks.
void spanPacked(uint8_t* row, const ByteSpan& s, uint8_t fill) {
    row[s.b0] = uint8_t((row[s.b0] & ~s.head) | (fill & s.head));
    if (s.b1 > s.b0) {
        if (s.b1 > s.b0 + 1) std::memset(row + s.b0 + 1, fill, size_t(s.b1 - s.b0 - 1));
        row[s.b1] = uint8_t((row[s.b1] & ~s.tail) | (fill & s.tail));
    }
}

void spanWide(uint8_t* row, int x0, int x1, uint32_t value, int bytesPerPixel) {
    uint8_t* first = row + size_t(x0) * size_t(bytesPerPixel);
    const size_t span = size_t(x1 - x0) * size_t(bytesPerPixel);
    if (bytesPerPixel == 1) {
        std::memset(first, int(value & 0xFF), span);
        return;
    }
    const uint8_t pixel[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    std::memcpy(first, pixel, size_t(bytesPerPixel));
    for (size_t done = size_t(bytesPerPixel); done < span; done *= 2)
        std::memcpy(first + done, first, std::min(done, span - done));
}

// A pixel value repeated over `pixels` pixels of `bits` bits each (at most 64 bits in all).
uint64_t repeated(uint32_t value, int bits, int pixels) {
    uint64_t v = 0;
    for (int i = 0; i < pixels; ++i) v = v << bits | value;
    return v;
}

// Writes a row of modules into packed pixels (1 or 4 bits) as one stream of bits: each module
// adds its pattern to an accumulator and whole bytes leave it, so the cost does not depend on
// how the dark and light modules alternate. The bits of the first and last byte outside the
// span keep their values.
void moduleRowPacked(const Canvas& c, uint8_t* row, int x0, const uint8_t* cells, int count, int module,
                     uint32_t dark, uint32_t light) {
    const int b = c.bitsPerPixel;
    const uint32_t pixelMask = b == 1 ? 1 : 0xF;
    dark = b == 1 ? (dark != 0) : (dark & pixelMask);
    light = b == 1 ? (light != 0) : (light & pixelMask);
    // Modules go in chunks of at most 48 bits, whole pixels each.
    const int chunkPixels = 48 / b;
    const int lastPixels = module % chunkPixels ? module % chunkPixels : chunkPixels;
    const int chunks = (module + chunkPixels - 1) / chunkPixels;
    const uint64_t darkChunk = repeated(dark, b, chunkPixels), lightChunk = repeated(light, b, chunkPixels);
    const uint64_t darkLast = repeated(dark, b, lastPixels), lightLast = repeated(light, b, lastPixels);
    const int chunkBits = chunkPixels * b, lastBits = lastPixels * b;

    const long long first = (long long)x0 * b;
    uint8_t* out = row + first / 8;
    const int lead = int(first % 8);
    uint64_t acc;
    int n = lead;
    if (c.lsbFirst) {
        acc = *out & ((1u << lead) - 1);
        auto push = [&](uint64_t bits, int bitCount) {
            acc |= bits << n;
            n += bitCount;
            for (; n >= 8; n -= 8, acc >>= 8) *out++ = uint8_t(acc);
        };
        for (int i = 0; i < count; ++i) {
            const bool d = cells[i] != 0;
            for (int k = 1; k < chunks; ++k) push(d ? darkChunk : lightChunk, chunkBits);
            push(d ? darkLast : lightLast, lastBits);
        }
        if (n > 0) *out = uint8_t((acc & ((1u << n) - 1)) | (*out & ~((1u << n) - 1)));
    } else {
        acc = lead ? *out >> (8 - lead) : 0;
        auto push = [&](uint64_t bits, int bitCount) {
            acc = acc << bitCount | bits;
            n += bitCount;
            for (; n >= 8; n -= 8) *out++ = uint8_t(acc >> (n - 8));
            acc &= (1u << n) - 1;
        };
        for (int i = 0; i < count; ++i) {
            const bool d = cells[i] != 0;
            for (int k = 1; k < chunks; ++k) push(d ? darkChunk : lightChunk, chunkBits);
            push(d ? darkLast : lightLast, lastBits);
        }
        if (n > 0) *out = uint8_t(acc << (8 - n) | (*out & (0xFF >> n)));
    }
}

} // namespace

void paintModuleRow(const Canvas& c, int y, int x0, const uint8_t* cells, int count, int module,
                    uint32_t dark, uint32_t light) {
    uint8_t* row = rowAt(c, y);
    if (c.bitsPerPixel < 8) {
        moduleRowPacked(c, row, x0, cells, count, module, dark, light);
        return;
    }
    for (int col = 0; col < count;) { // runs of modules of one colour
        int end = col + 1;
        while (end < count && (cells[end] != 0) == (cells[col] != 0)) ++end;
        spanWide(row, x0 + col * module, x0 + end * module, cells[col] ? dark : light, c.bitsPerPixel / 8);
        col = end;
    }
}

void fillSpan(const Canvas& c, int y, int x0, int x1, uint32_t value) {
    uint8_t* row = rowAt(c, y);
    switch (c.bitsPerPixel) {
    case 1:
        spanPacked(row, byteSpan(c, x0, x1), value ? 0xFF : 0x00);
        break;
    case 4:
        spanPacked(row, byteSpan(c, x0, x1), uint8_t((value & 0xF) * 0x11));
        break;
    default:
        spanWide(row, x0, x1, value, c.bitsPerPixel / 8);
        break;
    }
}

void repeatRowSpan(const Canvas& c, int from, int to, int x0, int x1) {
    if (x0 >= x1 || from + 1 >= to) return;
    const uint8_t* src = rowAt(c, from);
    if (c.bitsPerPixel >= 8) {
        const size_t bytesPerPixel = size_t(c.bitsPerPixel / 8);
        for (int y = from + 1; y < to; ++y)
            std::memcpy(rowAt(c, y) + size_t(x0) * bytesPerPixel, src + size_t(x0) * bytesPerPixel,
                        size_t(x1 - x0) * bytesPerPixel);
        return;
    }
    const ByteSpan s = byteSpan(c, x0, x1);
    for (int y = from + 1; y < to; ++y) {
        uint8_t* row = rowAt(c, y);
        row[s.b0] = uint8_t((row[s.b0] & ~s.head) | (src[s.b0] & s.head));
        if (s.b1 > s.b0) {
            if (s.b1 > s.b0 + 1) std::memcpy(row + s.b0 + 1, src + s.b0 + 1, size_t(s.b1 - s.b0 - 1));
            row[s.b1] = uint8_t((row[s.b1] & ~s.tail) | (src[s.b1] & s.tail));
        }
    }
}

void fillRect(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    const int width = c.rowPixels();
    if (x0 >= width || y0 >= c.height || x1 < 0 || y1 < 0) return;
    x1 = std::min(x1, width);
    y1 = std::min(y1, c.height);
    if (x0 >= x1 || y0 >= y1 || !isSupportedDepth(c.bitsPerPixel)) return;
    fillSpan(c, y0, x0, x1, value);
    repeatRowSpan(c, y0, y1, x0, x1);
}

} // namespace ny::codeone
