#include "cli/page.h"

namespace nyvorn::cli {

void Page::allocate(int w, int h, int bits) {
    width = w, height = h, bitsPerPixel = bits;
    stride = strideFor(w, bits);
    pixels.assign(std::size_t(stride) * h, 0);
}

ImageDescriptor Page::descriptor() {
    ImageDescriptor d{};
    d.Width = width;
    d.Height = height;
    d.BytesPerRow = stride;
    d.Planes = 1;
    d.BitsPerPixel = uint16_t(bitsPerPixel);
    d.Pixels = pixels.data();
    d.Rows = uint32_t(height);
    d.XResolution = xDpi | NY_QUIET;
    d.YResolution = yDpi;
    d.Size = sizeof d;
    d.PaperIsOne = 0;
    return d;
}

Page threshold(const Page& page, int level) {
    if (page.bitsPerPixel == 1) return page;
    Page out;
    out.allocate(page.width, page.height, 1);
    out.xDpi = page.xDpi, out.yDpi = page.yDpi;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* in = page.row(y);
        uint8_t* row = out.row(y);
        for (int x = 0; x < page.width; ++x) {
            // Grey level with the usual weights of the three primaries (in 1/1024).
            const int grey = page.bitsPerPixel == 8
                                 ? in[x]
                                 : (117 * in[3 * x] + 601 * in[3 * x + 1] + 306 * in[3 * x + 2]) >> 10;
            if (grey < level) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return out;
}

} // namespace nyvorn::cli
