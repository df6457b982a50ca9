// The working picture of one read: 1 bit per pixel with dark as a set bit, the most significant
// bit leftmost, the top row first, rows padded with light pixels to a multiple of 64 bits, so that
// the scans can read whole 64-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ny::symbol_reader {

struct Picture {
    int width = 0, height = 0;
    std::size_t stride = 0; // bytes per row, a multiple of 8
    std::vector<uint8_t> bits;

    const uint8_t* row(int y) const { return bits.data() + std::size_t(y) * stride; }
    bool dark(int x, int y) const { return row(y)[x >> 3] >> (7 - (x & 7)) & 1; }
    // Outside the picture every pixel is light.
    bool darkAt(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark(x, y); }
};

// The caller's pixels as the driver found them, already checked.
struct Source {
    const uint8_t* firstRow = nullptr; // the top row
    std::ptrdiff_t rowStep = 0;        // bytes from one row to the one below (negative: bottom-up)
    int width = 0, height = 0;
    int bitCount = 1; // 1, 4, 8 or 24
    bool lsbFirst = false;
    bool oneIsDark = true;    // 1 bit: a set bit is dark
    uint8_t luminance[256]{}; // 4 and 8 bits: the grey level of every colour-table entry
};

// Builds the working picture. One bit per pixel is copied row by row (bits reversed for LsbFirst,
// inverted when a set bit is light); deeper pictures are made bilevel at the threshold that best
// separates the two classes of their grey-level histogram, or with `local` by the binarizer's
// adaptive method.
void makePicture(const Source& source, Picture& picture, bool local = false);

// The picture at twice its size, every pixel a 2 x 2 block: modules of 2 pixels become modules
// of 4, which the search reads.
void doublePicture(const Picture& picture, Picture& doubled);

// The threshold of a 256-level histogram that maximises the variance between the levels below
// it and the levels from it on (levels below the result are dark).
int otsuThreshold(const uint64_t histogram[256]);

// The columns of a picture as rows: row x holds column x, its top pixel in the most significant
// bit, padded with light pixels to a multiple of 64 bits, so that a column can be read a word at
// a time. Eight columns are transposed together, the first time one of them is asked for.
class ColumnRows {
  public:
    explicit ColumnRows(const Picture& picture);
    std::size_t stride() const { return stride_; }
    const uint8_t* row(int x); // x in 0 ... the picture's width - 1

  private:
    void makeStrip(std::size_t byteColumn);

    const Picture& picture_;
    std::size_t stride_;
    std::vector<uint8_t> bits_;
    std::vector<uint8_t> made_; // per eight columns: 1 once transposed
};

} // namespace ny::symbol_reader
