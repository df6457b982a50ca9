// Following one bar of a centre pattern along its length.
#pragma once

#include <utility>

#include "outside/symbol_reader/picture.h"

namespace ny::symbol_reader {

// The picture as a stage sees it: transposed for symbols whose bars run down the picture, so that
// the bars always run along x; and with the colour of the bars chosen (dark, or light for
// light-on-dark symbols). Outside the picture there is no bar. The tracer reads across the bars
// along rows: of the picture itself when transposed, else of the picture's `columns`.
struct View {
    const Picture* picture = nullptr;
    bool transposed = false;
    bool invert = false; // the bars are light
    ColumnRows* columns = nullptr;

    int width() const { return transposed ? picture->height : picture->width; }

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
    double a = 0, b = 0;    // centre line y = a + b x
    double x0 = 0, x1 = 0;  // the bar's ends along x (pixel edges)
    int samples = 0;        // centre points measured
    bool unbounded = false; // ran on beyond any bar's length, or into the picture's border

    double length() const { return x1 - x0; }
    double y(double x) const { return a + b * x; }
};

// What the tracer knows of the bars it follows.
struct BarShape {
    double thickness = 0; // of a bar, across it
    double gap = 0;       // of the light rows between bars: a light module is about as long
    double module = 0;
    double maxLength = 0;
    double slope = 0; // expected slope of the bar, until its own centres give one
    double pitch = 0; // from one bar of a stack to the next (0: the bar need not be in a stack)
};

// Follows the bar through (x, y) (a pixel column and the centre estimate) both ways: steps of
// a third of a module or less, the centre re-measured from the bar's edges at every step, until the bar has
// been missing for longer than 0.7 of a light module (the bars of a centre pattern have no gaps, data rows
// have light modules) or maxLength is reached.
BarTrace traceBar(const View& view, int x, double y, const BarShape& shape, Edges edges);

// How many bar pixels of view column x follow one another from row y on, going down (dir 1) or
// up (dir -1), at most `limit`; read a word at a time.
int barRun(const View& view, int x, int y, int dir, int limit);

} // namespace ny::symbol_reader
