// The standard page of the benchmarks and of end-to-end tests: A4 at 300 dpi (2480 x 3508), 1 bit
// per pixel, lines of word-like text, a ruled grid, specks, turned by a small skew. Made from a
// seed, so every run sees the same page.
#pragma once

#include <cstdint>
#include <vector>

#include "nyvorn/common.h"

namespace ny::bench {

struct PageOptions {
    int width = 2480;
    int height = 3508;
    double skewDegrees = 1.5; // positive turns the content clockwise (its right side goes down)
    bool text = true;
    bool grid = true;
    int specks = 3000;
    uint32_t seed = 1;
};

// A 1-bit page: rows top-down, padded to 32 bits, the most significant bit leftmost, a set bit is
// ink. `rules` and `textMask` mark, in the same layout, which ink pixels belong to the ruled grid
// and which to the text (specks are in neither).
struct Page {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits, rules, textMask;
    bool ink(int x, int y) const { return bits[std::size_t(y) * stride + x / 8] >> (7 - x % 8) & 1; }
};

Page makePage(const PageOptions& options = {});

// A descriptor of a page-shaped picture at `pixels` (the page's size and stride, 300 dpi, a set bit
// is ink, no report box), for the modules' plain entry forms.
ImageDescriptor describePage(const Page& page, void* pixels);

// The page as BMP file bytes: 1 bit with a black-0/white-1 palette (paper is a set bit, as most
// scanners write it), bottom-up, at 300 dpi.
std::vector<uint8_t> bmpFile1(const Page& page, int dpi = 300);
// A 24-bit picture of the same size: the page in dark blue on a light paper tone.
std::vector<uint8_t> bmpFile24(const Page& page, int dpi = 300);

} // namespace ny::bench
