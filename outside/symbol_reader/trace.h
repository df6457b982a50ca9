// Following one bar of a centre pattern along its length.
#pragma once

#include <utility>

#include "outside/symbol_reader/picture.h"

namespace ny::symbol_reader {

// The picture as a stage sees it: transposed for symbols whose bars run down the picture, so that
// the bars always run along x; and with the colour of the bars chosen (dark, or light for
// light-on-dark symbols). Outside the picture there is no bar.
struct View {
    const Picture* picture = nullptr;
    bool transposed = false;
    bool invert = false; // the bars are light

    bool bar(int x, int y) const {
        if (transposed) std::swap(x, y);
        if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return false;
        return picture->dark(x, y) != invert;
    }
};

// Which edges of a bar can be trusted: a bar beside data modules may grow into them on one side.
enum class Edges { Both, TopOnly, BottomOnly };

struct BarTrace {
    bool ok = false;
    double a = 0, b = 0;   // centre line y = a + b x
    double x0 = 0, x1 = 0; // the bar's ends along x (pixel edges)
    int samples = 0;       // centre points measured

    double length() const { return x1 - x0; }
    double y(double x) const { return a + b * x; }
};

// Follows the bar through (x, y) (a pixel column and the centre estimate) both ways: steps of
// half a module, the centre re-measured from the bar's edges at every step, until the bar has been
// missing for more than 1.25 modules (the quiet zone is two) or maxLength is reached.
BarTrace traceBar(const View& view, int x, double y, double thickness, double module, Edges edges,
                  double maxLength);

} // namespace ny::symbol_reader
