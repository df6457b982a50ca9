// One page as the tool holds it between reading a file and writing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nyvorn/common.h"

namespace nyvorn::cli {

// Rows top-down, each padded to 32 bits. A 1-bit page stores ink as a set bit, the leftmost pixel
// in the most significant bit; 8-bit pages are grey levels (0 black), 24-bit pages blue-green-red.
struct Page {
    int width = 0, height = 0, stride = 0;
    int bitsPerPixel = 1;
    uint32_t xDpi = 0, yDpi = 0; // 0: the file did not say
    std::vector<uint8_t> pixels;

    static int strideFor(int width, int bits) { return (bits * width + 31) / 32 * 4; }
    void allocate(int w, int h, int bits);
    uint8_t* row(int y) { return pixels.data() + std::size_t(y) * stride; }
    const uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * stride; }
    bool ink(int x, int y) const { return row(y)[x / 8] >> (7 - x % 8) & 1; }

    // A descriptor for the modules' plain entry forms (1-bit pages), with the report box off.
    ImageDescriptor descriptor();
};

// What changed between two 1-bit pages of one size, counting only the pixels of each row.
struct PixelChange {
    uint64_t removed = 0; // ink that became paper
    uint64_t added = 0;   // paper that became ink
    uint64_t changed() const { return removed + added; }
};
// With `removedPicture`, the removed pixels are also drawn into it as ink (a page of the same size).
PixelChange comparePages(const Page& before, const Page& after, Page* removedPicture = nullptr);
// Ink pixels of a 1-bit page. Counting stops at the end of the row where the count reaches
// `enough`, for callers that only need to know whether a page holds that much ink.
uint64_t inkPixels(const Page& page, uint64_t enough = UINT64_MAX);

// A 1-bit page from an 8- or 24-bit one: pixels darker than `threshold` (0-255, by their grey
// level) become ink. A 1-bit page comes back as it is.
Page threshold(const Page& page, int threshold);

} // namespace nyvorn::cli
