// Column-to-runs extraction.
//
// A column crosses every row once, so there is nothing to gain from tables: the walk tests one pixel
// (or one byte) per row, emits the row index at every colour change and closes with the row count
// four times. columnBitToRuns tests the bit of pixel column x; byteColumnToRuns treats the eight
// pixels of a byte as one cell, which is paper only when the byte equals the paper byte exactly.
#include "runs/runs.h"

namespace ny::runs {
namespace {

constexpr std::uint8_t kBitMsbFirst[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr std::uint8_t kBitLsbFirst[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

template <typename IsInk>
std::size_t walkColumn(const std::uint8_t* src, RunWord* out, std::ptrdiff_t stride, std::uint32_t rows,
                       IsInk isInk) {
    RunWord* p = out;
    *p++ = 0;
    bool ink = false;
    for (std::uint32_t r = 0; r < rows; ++r, src += stride) {
        if (isInk(*src) != ink) {
            *p++ = static_cast<RunWord>(r);
            ink = !ink;
        }
    }
    for (int t = 0; t < 4; ++t) *p++ = static_cast<RunWord>(rows);
    return static_cast<std::size_t>(p - out);
}

} // namespace

std::size_t columnBitToRuns(const std::uint8_t* first, RunWord* out, std::ptrdiff_t stride,
                            std::uint32_t rows, std::uint32_t x, bool paperIsOne, bool lsbFirst) {
    const std::uint8_t mask = (lsbFirst ? kBitLsbFirst : kBitMsbFirst)[x & 7];
    return walkColumn(first, out, stride, rows,
                      [mask, paperIsOne](std::uint8_t b) { return ((b & mask) != 0) != paperIsOne; });
}

std::size_t byteColumnToRuns(const std::uint8_t* first, RunWord* out, std::ptrdiff_t stride,
                             std::uint32_t rows, bool paperIsOne) {
    const std::uint8_t paper = paperIsOne ? 0xFF : 0x00;
    return walkColumn(first, out, stride, rows, [paper](std::uint8_t b) { return b != paper; });
}

} // namespace ny::runs
