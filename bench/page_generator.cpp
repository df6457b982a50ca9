// The page is drawn level into masks, then turned by inverse mapping: every output pixel takes
// the pixel of the level page that lands on it. Text is rows of words, each word a run of letters
// drawn from a few stroke shapes (bars, boxes, arches), so that the page has the run lengths,
// gaps and line structure of real print.
#include "bench/page_generator.h"

#include <cmath>
#include <cstring>
#include <random>

namespace ny::bench {
namespace {

struct Canvas {
    int width, height;
    std::vector<uint8_t> px; // 0 paper, 1 text, 2 rule, 3 speck
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * h, 0) {}
    void fill(int x0, int y0, int x1, int y1, uint8_t kind) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) px[std::size_t(y) * width + x] = kind;
    }
};

void drawLetter(Canvas& c, std::mt19937& rng, int x, int base, int w, int h) {
    const int s = 3; // stroke width
    switch (rng() % 5) {
    case 0:
        c.fill(x, base - h, x + s, base, 1);
        break; // bar
    case 1:    // box
        c.fill(x, base - h, x + w, base - h + s, 1), c.fill(x, base - s, x + w, base, 1);
        c.fill(x, base - h, x + s, base, 1), c.fill(x + w - s, base - h, x + w, base, 1);
        break;
    case 2: // arch
        c.fill(x, base - h, x + w, base - h + s, 1);
        c.fill(x, base - h, x + s, base, 1), c.fill(x + w - s, base - h, x + w, base, 1);
        break;
    case 3: // tall letter with a bowl
        c.fill(x, base - h - 10, x + s, base, 1);
        c.fill(x, base - s, x + w, base, 1), c.fill(x + w - s, base - h, x + w, base, 1);
        c.fill(x, base - h, x + w, base - h + s, 1);
        break;
    default: // cross-bar letter
        c.fill(x + w / 2 - 1, base - h - 8, x + w / 2 + 2, base, 1);
        c.fill(x, base - h, x + w, base - h + s, 1);
        break;
    }
}

} // namespace

Page makePage(const PageOptions& o) {
    std::mt19937 rng(o.seed);
    Canvas c(o.width, o.height);
    if (o.text) {
        for (int base = 260; base < o.height - 200; base += 60) {
            int x = 200 + int(rng() % 40);
            const int right = o.width - 200 - int(rng() % 300);
            while (x < right) {
                const int letters = 2 + int(rng() % 8);
                for (int i = 0; i < letters && x < right; ++i) {
                    const int w = 12 + int(rng() % 8);
                    drawLetter(c, rng, x, base, w, 20);
                    x += w + 4;
                }
                x += 18 + int(rng() % 10);
            }
        }
    }
    if (o.grid) {
        for (int y = 230; y < o.height - 150; y += 300)
            c.fill(150, y, o.width - 150, y + 2 + int(rng() % 2), 2);
        for (int x = 150; x < o.width - 100; x += 545) c.fill(x, 230, x + 3, o.height - 250, 2);
    }
    for (int i = 0; i < o.specks; ++i) {
        const int x = int(rng() % o.width), y = int(rng() % o.height), s = 1 + int(rng() % 2);
        c.fill(x, y, x + s, y + s, 3);
    }

    Page page;
    page.width = o.width;
    page.height = o.height;
    page.stride = (o.width + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(page.stride) * o.height;
    page.bits.assign(bytes, 0);
    page.rules.assign(bytes, 0);
    page.textMask.assign(bytes, 0);
    const double a = o.skewDegrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double cx = o.width / 2.0, cy = o.height / 2.0;
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x) {
            // The level page's pixel that the turn brings to (x, y).
            const double dx = x - cx, dy = y - cy;
            const int sx = int(std::lround(cx + dx * ca + dy * sa));
            const int sy = int(std::lround(cy - dx * sa + dy * ca));
            if (sx < 0 || sy < 0 || sx >= o.width || sy >= o.height) continue;
            const uint8_t kind = c.px[std::size_t(sy) * o.width + sx];
            if (!kind) continue;
            const std::size_t at = std::size_t(y) * page.stride + x / 8;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            page.bits[at] |= bit;
            if (kind == 1) page.textMask[at] |= bit;
            if (kind == 2) page.rules[at] |= bit;
        }
    }
    return page;
}

ImageDescriptor describePage(const Page& page, void* pixels) {
    ImageDescriptor d{};
    d.Width = page.width;
    d.Height = page.height;
    d.BytesPerRow = page.stride;
    d.Planes = 1;
    d.BitsPerPixel = 1;
    d.Pixels = pixels;
    d.Rows = uint32_t(page.height);
    d.XResolution = 300 | NY_QUIET;
    d.Size = sizeof d;
    d.PaperIsOne = 0;
    return d;
}

namespace {

void put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& f, uint32_t v) {
    put16(f, v), put16(f, v >> 16);
}

std::vector<uint8_t> bmpHeaders(int width, int height, int bitCount, int dpi, uint32_t tableBytes,
                                uint32_t imageBytes) {
    std::vector<uint8_t> f;
    const uint32_t offBits = 14 + 40 + tableBytes;
    f.push_back('B'), f.push_back('M');
    put32(f, offBits + imageBytes), put32(f, 0), put32(f, offBits);
    put32(f, 40), put32(f, uint32_t(width)), put32(f, uint32_t(height)), put16(f, 1),
        put16(f, uint32_t(bitCount));
    const uint32_t ppm = uint32_t(std::lround(dpi / 0.0254));
    put32(f, 0), put32(f, imageBytes), put32(f, ppm), put32(f, ppm), put32(f, 0), put32(f, 0);
    return f;
}

} // namespace

std::vector<uint8_t> bmpFile1(const Page& page, int dpi) {
    const uint32_t imageBytes = uint32_t(page.stride) * page.height;
    std::vector<uint8_t> f = bmpHeaders(page.width, page.height, 1, dpi, 8, imageBytes);
    const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    f.insert(f.end(), table, table + 8);
    const std::size_t start = f.size();
    f.resize(start + imageBytes);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.bits.data() + std::size_t(page.height - 1 - y) * page.stride;
        uint8_t* dst = f.data() + start + std::size_t(y) * page.stride;
        for (int i = 0; i < page.stride; ++i) dst[i] = uint8_t(~src[i]); // ink is the clear bit
    }
    return f;
}

std::vector<uint8_t> bmpFile24(const Page& page, int dpi) {
    const int stride = (24 * page.width + 31) / 32 * 4;
    const uint32_t imageBytes = uint32_t(stride) * page.height;
    std::vector<uint8_t> f = bmpHeaders(page.width, page.height, 24, dpi, 0, imageBytes);
    const std::size_t start = f.size();
    f.resize(start + imageBytes, 0);
    for (int y = 0; y < page.height; ++y) {
        uint8_t* dst = f.data() + start + std::size_t(page.height - 1 - y) * stride;
        for (int x = 0; x < page.width; ++x) {
            const bool ink = page.ink(x, y);
            dst[3 * x] = ink ? 120 : 235, dst[3 * x + 1] = ink ? 40 : 240, dst[3 * x + 2] = ink ? 30 : 245;
        }
    }
    return f;
}

} // namespace ny::bench
