// The fill routines, one per pixel depth, behind one clipping front.
//
// 1 and 4 bits per pixel mask the partial bytes at both ends and write whole bytes between;
// 8 bits and more write the first row of the span pixel by pixel and copy it to the rows below.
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

void fill1(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value) {
    // Masks of the bits of pixels x0 mod 8 ... 7 and 0 ... (x1 - 1) mod 8 within their bytes.
    const int b0 = x0 / 8, b1 = (x1 - 1) / 8;
    uint8_t head, tail;
    if (c.lsbFirst) {
        head = uint8_t(0xFF << (x0 % 8));
        tail = uint8_t(0xFF >> (7 - (x1 - 1) % 8));
    } else {
        head = uint8_t(0xFF >> (x0 % 8));
        tail = uint8_t(0xFF << (7 - (x1 - 1) % 8));
    }
    if (b0 == b1) head = tail = uint8_t(head & tail);
    const uint8_t fillByte = value ? 0xFF : 0x00;
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = rowAt(c, y);
        row[b0] = uint8_t((row[b0] & ~head) | (fillByte & head));
        if (b1 > b0) {
            if (b1 > b0 + 1) std::memset(row + b0 + 1, fillByte, size_t(b1 - b0 - 1));
            row[b1] = uint8_t((row[b1] & ~tail) | (fillByte & tail));
        }
    }
}

void fill4(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value) {
    const uint8_t nibble = uint8_t(value & 0xF);
    const uint8_t both = uint8_t(nibble * 0x11);
    // Within a byte the even pixel is the high nibble unless lsbFirst.
    const uint8_t evenMask = c.lsbFirst ? 0x0F : 0xF0;
    const uint8_t oddMask = uint8_t(~evenMask);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = rowAt(c, y);
        int x = x0;
        if (x & 1) {
            row[x / 2] = uint8_t((row[x / 2] & ~oddMask) | (both & oddMask));
            ++x;
        }
        const int whole = (x1 - x) / 2;
        if (whole > 0) std::memset(row + x / 2, both, size_t(whole));
        x += 2 * whole;
        if (x < x1) row[x / 2] = uint8_t((row[x / 2] & ~evenMask) | (both & evenMask));
    }
}

void fillWide(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value) {
    const int bytesPerPixel = c.bitsPerPixel / 8;
    const size_t span = size_t(x1 - x0) * size_t(bytesPerPixel);
    uint8_t* first = rowAt(c, y0) + size_t(x0) * size_t(bytesPerPixel);
    if (bytesPerPixel == 1) {
        std::memset(first, int(value & 0xFF), span);
    } else {
        uint8_t pixel[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        for (size_t i = 0; i < span; i += size_t(bytesPerPixel))
            std::memcpy(first + i, pixel, size_t(bytesPerPixel));
    }
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(rowAt(c, y) + size_t(x0) * size_t(bytesPerPixel), first, span);
}

} // namespace

void fillRect(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    const int width = c.rowPixels();
    if (x0 >= width || y0 >= c.height || x1 < 0 || y1 < 0) return;
    x1 = std::min(x1, width);
    y1 = std::min(y1, c.height);
    if (x0 >= x1 || y0 >= y1) return;
    switch (c.bitsPerPixel) {
    case 1:
        fill1(c, x0, y0, x1, y1, value);
        break;
    case 4:
        fill4(c, x0, y0, x1, y1, value);
        break;
    case 8:
    case 16:
    case 24:
    case 32:
        fillWide(c, x0, y0, x1, y1, value);
        break;
    default:
        break;
    }
}

} // namespace ny::codeone
