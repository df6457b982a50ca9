// From a scan line across a centre pattern to the place, size, turn and version of the symbol.
#pragma once

#include <vector>

#include "outside/symbol_reader/scan.h"
#include "outside/symbol_reader/trace.h"

namespace ny::symbol_reader {

// Where a symbol lies: module coordinates (col, row), counted from the top-left corner of the
// symbol proper (quiet zone excluded) and continuous, map to picture pixels as
// origin + col * colStep + row * rowStep.
struct Placement {
    int version = 0;     // 3..10
    bool invert = false; // light on dark
    double originX = 0, originY = 0;
    double colX = 0, colY = 0; // one module along a row of the symbol
    double rowX = 0, rowY = 0; // one module down a column of the symbol
    // How far from a module's centre (in modules) the sampler may look: a quarter of the smaller
    // of a dark and a light module, which ink spread or fading make unequal.
    double reach = 0.25;

    double x(double col, double row) const { return originX + col * colX + row * rowX; }
    double y(double col, double row) const { return originY + col * colY + row * rowY; }
    // The module coordinates of a picture point.
    bool toModules(double px, double py, double& col, double& row) const;
};

// The symbols that the centre pattern crossed by `seed` may belong to, most likely first (an
// empty list when the bars do not form a centre pattern of any version). View gives the
// orientation of the scan and the colour of the bars.
std::vector<Placement> locate(const View& view, const Hit& seed);

} // namespace ny::symbol_reader
