// Filling pixel rectangles of an image of 1, 4, 8, 16, 24 or 32 bits per pixel.
#ifndef NY_CODEONE_FILL_H
#define NY_CODEONE_FILL_H

#include <cstddef>
#include <cstdint>

namespace ny::codeone {

// The pixels being painted. Row y starts at top + y * step; the step is negative for rows that
// lie bottom-up in memory.
struct Canvas {
    uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    int height = 0;
    int bitsPerPixel = 1;
    bool lsbFirst = false;

    // Pixels in one row, from the row length in bytes.
    int rowPixels() const;
};

// The depths that the fill routines paint.
constexpr bool isSupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Fills x0 <= x < x1, y0 <= y < y1 with a pixel value: a bit for 1 bit per pixel, a palette index
// for 4 and 8, the stored pixel value, little-endian, for 16, 24 and 32. Corners in either order;
// the rectangle is clipped to the canvas.
void fillRect(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t value);

// Fills pixels x0 <= x < x1 of row y; the span must be non-empty and lie inside the canvas.
void fillSpan(const Canvas& c, int y, int x0, int x1, uint32_t value);

// Paints row y from pixel x0 on with `count` modules of `module` pixels each, dark where the cell
// is nonzero and light elsewhere; the span must lie inside the canvas.
void paintModuleRow(const Canvas& c, int y, int x0, const uint8_t* cells, int count, int module,
                    uint32_t dark, uint32_t light);

// Copies pixels x0 <= x < x1 of row `from` into rows from + 1 ... to - 1, leaving the other
// pixels of those rows alone. The span must lie inside the canvas.
void repeatRowSpan(const Canvas& c, int from, int to, int x0, int x1);

} // namespace ny::codeone

#endif
