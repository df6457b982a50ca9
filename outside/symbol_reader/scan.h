// The search for places where a scan line crosses the centre pattern of a symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/symbol_reader/picture.h"

namespace ny::symbol_reader {

// Runs of this many equal runs or more, and no more than the longest stack of a symbol with
// some data runs around it.
inline constexpr int MinEqualRuns = 4;
inline constexpr int MaxEqualRuns = 40;

// A scan line that crosses a stack of alternating dark and light runs of nearly equal lengths,
// as every line across the bars of a centre pattern does.
struct Hit {
    bool transposed = false;          // false: found on a column (the bars run along rows); true: on a row
    int line = 0;                     // the column (or row) scanned
    int count = 0;                    // equal runs
    bool firstDark = false;           // colour of the first of them
    int before = 0, after = 0;        // lengths of the runs on either side (0 at the picture's edge)
    int edges[MaxEqualRuns + 1] = {}; // run boundaries along the line: edges[0] starts the first
                                      // equal run, edges[count] ends the last

    double module() const { return double(edges[count] - edges[0]) / count; }
    double middle() const { return 0.5 * (edges[0] + edges[count]); }
};

struct ScanOptions {
    int step = 4;           // pixels between scan lines
    double minModule = 3;   // smallest module side searched
    double maxModule = 1e9; // largest
};

// Scans every step-th column and every step-th row of the picture.
std::vector<Hit> findHits(const Picture& picture, const ScanOptions& options);

// Finds the equal-run stacks on one line, given its colour changes (positions where the colour
// differs from the pixel before; the line starts light) and its length.
void findStacks(const std::vector<int>& changes, int length, const ScanOptions& options, Hit pattern,
                std::vector<Hit>& out);

// Hits of the same stack on neighbouring scan lines, strongest cluster first.
struct Cluster {
    std::vector<int> hits;  // indices into the hit list
    std::vector<int> seeds; // the same hits in the order to try them as seeds
};
std::vector<Cluster> clusterHits(const std::vector<Hit>& hits, int step);

} // namespace ny::symbol_reader
