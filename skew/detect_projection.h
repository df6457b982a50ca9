// Skew detection from projection profiles: the stages of detectSkewFromProjection, exposed for
// the tests and the benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "skew/context.h"

namespace ny::skew {

// Ink counts of a page in cells: a cell is `stripWidth` pixels across and `rowsPerCell` rows down.
// Counts are kept strip by strip (count[s * rows + y]), so that one strip's column of cells is
// contiguous and a projection adds whole columns.
template <typename Count>
struct Cells {
    int32_t width = 0;       // the page's width, pixels
    int32_t strips = 0;      // cells across
    int32_t rows = 0;        // cells down
    int32_t stripWidth = 0;  // pixels per cell across
    int32_t rowsPerCell = 0; // rows per cell down
    int32_t scale = 1;       // counts per ink pixel
    int32_t border = 0;      // rows of cells added at both ends to hold moved strips
    uint64_t ink = 0;        // ink pixels of the whole page
    std::vector<Count> count;
    const Count* strip(int32_t s) const { return count.data() + std::size_t(s) * std::size_t(rows); }
    // The pixel column in the middle of strip s.
    double middleOf(int32_t s) const {
        const double left = double(s) * stripWidth;
        return (left + std::min<double>(left + stripWidth, width)) / 2;
    }
};
using InkStrips = Cells<uint8_t>; // the page's own rows in strips of 8 or 32 pixels
using InkCells = Cells<uint16_t>; // merged cells

// The strips of the page, `stripBytes` (4 or 1) bytes wide. Padding bits past the width do not
// count; paper costs one comparison per eight bytes.
inline constexpr int32_t kStripPixels = 32;
void countInk(const Context& c, InkStrips& strips, int32_t stripBytes);

// Cells of `strips` adjacent strips and `rows` adjacent rows. Before they are merged, the strips of
// a cell are moved against each other by `slope` rows per pixel, so that lines of about that slope
// stay as sharp in the wide cells as in the narrow strips; the moves are exact to a sixteenth of a
// row, and such cells count sixteenths of a pixel. No count may pass 16 bits: the caller keeps
// 32 * strips * rows (times 16 when sheared) below 2^16.
void mergeCells(const InkStrips& from, int32_t strips, int32_t rows, double slope, InkCells& to);

// Working space of projectionScore, kept from one angle to the next.
struct ProfileSpace {
    std::vector<double> moves; // rows each strip moves up
    std::vector<uint16_t> narrow;
    std::vector<int32_t> wide;
};

// How projectionScore measures: leaving out `edge` rows of cells at both ends; moving strips by
// whole rows or, when `fractional`, by their exact fraction of a row (three times the work, but the
// score then changes smoothly with the slope); scoring the profile's sharpness, the sum of squared
// differences between neighbouring rows, or, with `spread`, its spread about its mean (the sum of
// squared differences from the mean row), which stays high over a wider range of slopes around
// the best one.
struct ScoreOptions {
    int32_t edge = 0;
    bool fractional = false;
    bool spread = false;
};

// The score of the page's row profile once each strip is moved up by `slope` rows per pixel of its
// distance from the page's middle. It is largest when the moves make the text lines level, that is
// when `slope` is the rows the lines fall per pixel to the right.
double projectionScore(const InkCells& cells, double slope, const ScoreOptions& options, ProfileSpace& space);

// What the method found: the slope of the text lines in rows per pixel (positive when they fall to
// the right), and how far the result is to be trusted, 0 to 1000.
struct ProjectionResult {
    double slope = 0;
    uint16_t confidence = 0;
};
ProjectionResult measureProjection(const Context& c);

// The method: measureProjection, its slope as the pair (-slope * kProjectionSkewDy, kProjectionSkewDy)
// and its confidence into the context.
inline constexpr int64_t kProjectionSkewDy = int64_t(1) << 20;
void detectSkewFromProjection(Context& c);

} // namespace ny::skew
