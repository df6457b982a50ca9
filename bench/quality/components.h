// Runs and 8-connected components of 1-bit masks (rows top-down, the leftmost pixel in the most
// significant bit, `stride` bytes a row, a multiple of 4). The harness labels the truth layers once
// per page and then judges what survived a cleaning stage run by run, never pixel by pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace ny::quality {

// The runs of set bits, row by row: row y holds runs rowStart[y] .. rowStart[y + 1] - 1, each
// covering x0 <= x < x1.
struct Runs {
    std::vector<uint32_t> rowStart;
    std::vector<int32_t> x0, x1;
    std::size_t size() const { return x0.size(); }
};

Runs runsOf(const uint8_t* bits, int width, int height, int stride);

// 8-connected components: label[i] (0 .. count - 1) of run i, numbered in order of their first run.
struct Components {
    Runs runs;
    std::vector<uint32_t> label;
    std::vector<uint32_t> area; // pixels of each component
    uint32_t count = 0;
};

Components labelComponents(const uint8_t* bits, int width, int height, int stride);
Components labelRuns(Runs runs);

// Set bits of row `row` in x0 <= x < x1.
uint32_t countBits(const uint8_t* row, int x0, int x1);

} // namespace ny::quality
