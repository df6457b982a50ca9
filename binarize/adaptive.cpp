// The adaptive method. The picture is cut into cells a fifth of the window wide and high; one pass
// over the pixels sums each cell's levels and their squares and finds its brightest and darkest
// levels. Everything after that works on the small grid of cells:
//
// - the window's mean m and spread s (standard deviation) at each cell are box sums of 5 x 5 cells;
// - the paper's local level p is the brightest level within two windows around, smoothed, and never
//   taken below 40 % of the page's brightest paper (a reversed box or a photo larger than that
//   neighbourhood is dark print, not dim paper);
// - where the window holds print and paper both, the threshold is halfway between its darkest and
//   brightest levels: the blurred edge of a stroke falls where the stroke is, for dark print and
//   faint print alike. "Both" means a range above a tenth of the paper level and above seven times
//   the noise, and a spread above twice the noise (the noise is the spread within the median cell,
//   since most of a page is blank paper), so that grain on blank paper never counts as print;
// - elsewhere the threshold is Sauvola's, m (1 + k (s / R - 1)), with the contrast range R scaled by
//   the paper level (R = 128 p / 255): on paper lit at half strength the print's contrast is halved
//   too, so comparing it with a halved range keeps shadows out. That is the same as dividing the
//   picture by its background first, without touching the pixels. Such a window is all paper or all
//   ink, and Sauvola's threshold, always below its mean, calls it paper. So where no level in it
//   reaches 80 % of the paper level and its mean is no paler than ink that a window with print and
//   paper shows within two windows (plus noise), the threshold is at least 65 % of the paper level:
//   the inside of a faint reversed box or of the dark part of a faint photo stays ink, while a
//   shadow or a vignette, darker than the paper but paler than any ink beside it, stays paper;
// - anything darker than 35 % of the local paper is ink whatever the window holds, which keeps the
//   inside of bold strokes whole where a window's midpoint would fall below it.
//
// The thresholds at the cells' centres are interpolated bilinearly to every pixel; the comparison
// and packing go sixteen pixels a step (pack.cpp). On an A4 page at 300 dpi the pixel work is two
// passes of a few instructions each; the grid has some sixty thousand cells.
//
// Measured with bench_binarize on grey renderings of the truth pages (uneven light from 100 % to
// 45 %, blur, noise, JPEG), 28 pages: 3.05 % of the truth ink in pixel errors, against 27.3 % for
// Sauvola's threshold alone and 52 % for Otsu's in tiles, fewer than either on every page, and a
// few text components broken or merged where they break thousands on faint print. The floor of
// windows without paper took the faint magazine pages (reversed box, halftone photo) from 322 000
// and 289 000 errors to 124 000 and 116 000, and changed the other pages by a few pixels; the grey
// and colour scans of the fixtures come out as before. Searching paper and edge ink for the floor
// four windows around takes those pages to 91 000 and 87 000, but turns the dark corner of a
// photographed screen (underline2.jpg at 300 dpi) into ink.
#include "binarize/adaptive.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "binarize/pack.h"

namespace nyvorn::binarize {
namespace {

constexpr int WindowRadius = 2;      // cells each side of the centre cell: windows of 5 x 5 cells
constexpr int PaperRadius = 10;      // cells each side searched for the paper's level: two windows
constexpr double RangeAtWhite = 128; // Sauvola's R on paper of level 255
constexpr double InkBelow = 0.35;    // of the local paper level: ink whatever the spread
// Of the local paper level: a window without print and paper both whose brightest level stays
// below FlatBrightest holds no paper, and its levels below FlatInk are ink when ink as pale shows
// at an edge nearby. Faint print fills a window at 55 % of the paper; text too small for the
// window, which the noise gates can miss, has paper between its strokes and keeps Sauvola's
// threshold.
constexpr double FlatInk = 0.65, FlatBrightest = 0.80;
constexpr double LeastPaper = 0.40;       // of the page's brightest paper
constexpr double MidpointContrast = 0.10; // of the paper level: print and paper in one window
// ... and more than noise makes: a range of this many times the noise's spread, and a spread of
// this many times it.
constexpr double NoiseRange = 7, NoiseSpread = 2;

struct Grid {
    int columns = 0, rows = 0;
    std::vector<uint64_t> sum, squares, count; // per cell
    std::vector<uint8_t> brightest, darkest;   // per cell
};

Grid measureCells(const uint8_t* grey, std::ptrdiff_t stride, int width, int height, int cw, int ch) {
    Grid g;
    g.columns = (width + cw - 1) / cw;
    g.rows = (height + ch - 1) / ch;
    const std::size_t cells = std::size_t(g.columns) * g.rows;
    g.sum.resize(cells), g.squares.resize(cells), g.count.resize(cells), g.brightest.resize(cells);
    g.darkest.resize(cells);
    // Column sums over the rows of one row of cells first: a long loop the compiler vectorizes.
    const std::size_t w = std::size_t(width);
    std::vector<uint32_t> colSum(w), colSquares(w);
    std::vector<uint8_t> colMax(w), colMin(w);
    for (int cy = 0; cy < g.rows; ++cy) {
        const int y0 = cy * ch, y1 = std::min(height, y0 + ch);
        std::fill(colSum.begin(), colSum.end(), 0u);
        std::fill(colSquares.begin(), colSquares.end(), 0u);
        std::fill(colMax.begin(), colMax.end(), uint8_t(0));
        std::fill(colMin.begin(), colMin.end(), uint8_t(255));
        uint32_t* s = colSum.data();
        uint32_t* q = colSquares.data();
        uint8_t* m = colMax.data();
        uint8_t* d = colMin.data();
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = grey + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < width; ++x) {
                const uint32_t v = row[x];
                s[x] += v;
                q[x] += v * v;
                m[x] = std::max(m[x], row[x]);
                d[x] = std::min(d[x], row[x]);
            }
        }
        for (int cx = 0; cx < g.columns; ++cx) {
            const int x0 = cx * cw, x1 = std::min(width, x0 + cw);
            uint64_t sum = 0, squares = 0;
            uint8_t brightest = 0, darkest = 255;
            for (int x = x0; x < x1; ++x) {
                sum += s[x], squares += q[x];
                brightest = std::max(brightest, m[x]), darkest = std::min(darkest, d[x]);
            }
            const std::size_t i = std::size_t(cy) * g.columns + cx;
            g.sum[i] = sum, g.squares[i] = squares, g.count[i] = uint64_t(x1 - x0) * (y1 - y0);
            g.brightest[i] = brightest, g.darkest[i] = darkest;
        }
    }
    return g;
}

// Summed-area table of a grid, one row and column larger, for box sums over cells.
template <class T>
std::vector<T> summedArea(const std::vector<T>& values, int columns, int rows) {
    std::vector<T> table(std::size_t(columns + 1) * (rows + 1), T(0));
    for (int y = 0; y < rows; ++y) {
        T line = 0;
        for (int x = 0; x < columns; ++x) {
            line += values[std::size_t(y) * columns + x];
            table[std::size_t(y + 1) * (columns + 1) + x + 1] =
                table[std::size_t(y) * (columns + 1) + x + 1] + line;
        }
    }
    return table;
}

template <class T>
T boxSum(const std::vector<T>& table, int columns, int x0, int y0, int x1, int y1) {
    const std::size_t w = std::size_t(columns) + 1;
    return table[std::size_t(y1) * w + x1] - table[std::size_t(y0) * w + x1] -
           table[std::size_t(y1) * w + x0] + table[std::size_t(y0) * w + x0];
}

// The brightest value within `radius` cells along one axis: `lines` lines of `length` cells, a
// cell `step` from the next along a line and a line `lineStep` from the next. Three comparisons a
// cell whatever the radius (van Herk and Gil-Werman): the line, padded with zeros, is cut into
// blocks of one window; any window spans at most two of them, and its brightest value is the larger
// of the rest of the first block from its start and the first block's successor up to its end.
std::vector<uint8_t> brightestAlong(const std::vector<uint8_t>& values, int lines, int length,
                                    std::size_t lineStep, std::size_t step, int radius) {
    const int window = 2 * radius + 1;
    const int padded = (length + 2 * radius + window - 1) / window * window;
    std::vector<uint8_t> line(std::size_t(padded), 0), fromStart(line.size()), toEnd(line.size());
    std::vector<uint8_t> out(values.size());
    for (int l = 0; l < lines; ++l) {
        std::fill(line.begin(), line.end(), uint8_t(0));
        for (int at = 0; at < length; ++at) line[std::size_t(at + radius)] = values[l * lineStep + at * step];
        for (int b = 0; b < padded; b += window) {
            fromStart[b] = line[b];
            for (int i = b + 1; i < b + window; ++i) fromStart[i] = std::max(fromStart[i - 1], line[i]);
            toEnd[b + window - 1] = line[b + window - 1];
            for (int i = b + window - 2; i >= b; --i) toEnd[i] = std::max(toEnd[i + 1], line[i]);
        }
        // The window of cell `at` is [at, at + 2 radius] in padded positions.
        for (int at = 0; at < length; ++at)
            out[l * lineStep + at * step] = std::max(toEnd[at], fromStart[at + 2 * radius]);
    }
    return out;
}

// The brightest value within `radius` cells, along rows and then along columns.
std::vector<double> brightestAround(const std::vector<uint8_t>& values, int columns, int rows, int radius) {
    const std::vector<uint8_t> across =
        brightestAlong(values, rows, columns, std::size_t(columns), 1, radius);
    const std::vector<uint8_t> both = brightestAlong(across, columns, rows, 1, std::size_t(columns), radius);
    return std::vector<double>(both.begin(), both.end());
}

// The thresholds at the cells' centres, in 1/256 of a grey level.
std::vector<uint16_t> cellThresholds(const Grid& g, double k) {
    const int columns = g.columns, rows = g.rows;
    const auto sums = summedArea(g.sum, columns, rows);
    const auto squares = summedArea(g.squares, columns, rows);
    const auto counts = summedArea(g.count, columns, rows);

    std::vector<uint8_t> sorted = g.brightest;
    const auto percentile = sorted.begin() + std::ptrdiff_t(sorted.size() * 9 / 10);
    std::nth_element(sorted.begin(), percentile, sorted.end());
    const double leastPaper = std::max(1.0, LeastPaper * *percentile);
    // The noise: the spread within a cell, in the median cell (most of a page is blank paper).
    std::vector<float> cellSpreads(g.sum.size());
    for (std::size_t i = 0; i < cellSpreads.size(); ++i) {
        const double n = double(g.count[i]), mean = double(g.sum[i]) / n;
        cellSpreads[i] = float(std::sqrt(std::max(0.0, double(g.squares[i]) / n - mean * mean)));
    }
    const auto middle = cellSpreads.begin() + std::ptrdiff_t(cellSpreads.size() / 2);
    std::nth_element(cellSpreads.begin(), middle, cellSpreads.end());
    const double noise = *middle;
    const std::vector<double> brightest = brightestAround(g.brightest, columns, rows, PaperRadius);
    const auto paperTable = summedArea(brightest, columns, rows);

    // First each window's Sauvola threshold, its paper level and its mean, and the darkest level of
    // each window that holds print and paper both (0 elsewhere): the ink that edges show.
    const std::size_t cells = std::size_t(columns) * rows;
    std::vector<double> sauvola(cells), paperLevel(cells), means(cells);
    std::vector<uint8_t> highs(cells), lows(cells), edgeInk(cells, 0);
    std::vector<bool> edge(cells);
    for (int y = 0; y < rows; ++y) {
        const int y0 = std::max(0, y - WindowRadius), y1 = std::min(rows, y + WindowRadius + 1);
        for (int x = 0; x < columns; ++x) {
            const int x0 = std::max(0, x - WindowRadius), x1 = std::min(columns, x + WindowRadius + 1);
            const std::size_t i = std::size_t(y) * columns + x;
            const double n = double(boxSum(counts, columns, x0, y0, x1, y1));
            const double mean = double(boxSum(sums, columns, x0, y0, x1, y1)) / n;
            const double variance = double(boxSum(squares, columns, x0, y0, x1, y1)) / n - mean * mean;
            const double spread = std::sqrt(std::max(0.0, variance));
            const double paper = std::max(leastPaper, boxSum(paperTable, columns, x0, y0, x1, y1) /
                                                          double((x1 - x0) * (y1 - y0)));
            const double range = RangeAtWhite * paper / 255;
            uint8_t high = 0, low = 255;
            for (int cy = y0; cy < y1; ++cy)
                for (int cx = x0; cx < x1; ++cx) {
                    high = std::max(high, g.brightest[std::size_t(cy) * columns + cx]);
                    low = std::min(low, g.darkest[std::size_t(cy) * columns + cx]);
                }
            sauvola[i] = mean * (1 + k * (spread / range - 1));
            paperLevel[i] = paper, means[i] = mean, highs[i] = high, lows[i] = low;
            edge[i] = high - low > std::max(MidpointContrast * paper, NoiseRange * noise) &&
                      spread > NoiseSpread * noise;
            if (edge[i]) edgeInk[i] = std::max<uint8_t>(low, 1);
        }
    }
    // The palest ink an edge shows within two windows.
    const std::vector<double> inkNear = brightestAround(edgeInk, columns, rows, PaperRadius);

    std::vector<uint16_t> thresholds(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const double paper = paperLevel[i];
        double t = sauvola[i];
        // Where the window holds print and paper both, halfway between them.
        if (edge[i]) {
            t = (highs[i] + lows[i]) / 2.0;
        } else if (highs[i] < FlatBrightest * paper && inkNear[i] > 0 &&
                   means[i] < inkNear[i] + NoiseRange * noise) {
            t = std::max(t, FlatInk * paper);
        }
        t = std::clamp(std::max(t, InkBelow * paper), 0.0, 255.0);
        thresholds[i] = uint16_t(std::lround(t * 256));
    }
    return thresholds;
}

// One row of cell thresholds spread over the pixels: linear between the cells' centres, constant
// before the first and after the last.
void spreadRow(const uint16_t* cells, int columns, int cw, int width, uint16_t* out) {
    const double half = (cw - 1) / 2.0;
    for (int x = 0; x < width; ++x) {
        const double pos = (x - half) / cw;
        if (pos <= 0) {
            out[x] = cells[0];
        } else if (pos >= columns - 1) {
            out[x] = cells[columns - 1];
        } else {
            const int i = int(pos);
            const double f = pos - i;
            out[x] = uint16_t(std::lround(cells[i] * (1 - f) + cells[i + 1] * f));
        }
    }
}

} // namespace

void binarizeAdaptive(const uint8_t* grey, std::ptrdiff_t greyStride, int width, int height, int cw, int ch,
                      double sensitivity, uint8_t* out, std::ptrdiff_t outStride) {
    if (width <= 0 || height <= 0) return;
    const Grid grid = measureCells(grey, greyStride, width, height, cw, ch);
    const std::vector<uint16_t> thresholds = cellThresholds(grid, sensitivity);

    const std::size_t w = std::size_t(width);
    std::vector<uint16_t> upper(w), lower(w);
    std::vector<uint8_t> rowThresholds(w);
    int upperRow = -1; // the cell row `upper` holds; `lower` holds the next one
    const double half = (ch - 1) / 2.0;
    for (int y = 0; y < height; ++y) {
        const double pos = std::clamp((y - half) / ch, 0.0, double(grid.rows - 1));
        const int cy = std::min(int(pos), grid.rows - 1);
        const int weight = int(std::lround((pos - cy) * 256));
        if (cy != upperRow) {
            if (cy == upperRow + 1 && upperRow >= 0)
                upper.swap(lower);
            else
                spreadRow(&thresholds[std::size_t(cy) * grid.columns], grid.columns, cw, width, upper.data());
            spreadRow(&thresholds[std::size_t(std::min(cy + 1, grid.rows - 1)) * grid.columns], grid.columns,
                      cw, width, lower.data());
            upperRow = cy;
        }
        const uint16_t* a = upper.data();
        const uint16_t* b = lower.data();
        uint8_t* t = rowThresholds.data();
        const uint32_t wa = uint32_t(256 - weight), wb = uint32_t(weight);
        // Rounded up: a level is ink when it is below the exact threshold.
        for (int x = 0; x < width; ++x) t[x] = uint8_t((a[x] * wa + b[x] * wb + 65535) >> 16);
        packBelow(grey + std::ptrdiff_t(y) * greyStride, t, out + std::ptrdiff_t(y) * outStride, width);
    }
}

} // namespace nyvorn::binarize
