// Pages that the deskew tests draw: text pages turned by a known angle, a context for a test
// image, and the plain per-pixel model of the two shears.
#pragma once

#include <cstdint>
#include <string>

#include "skew/context.h"
#include "tests/support/images.h"

namespace ny::test {

struct TextPageOptions {
    int width = 2480, height = 3508;
    double degrees = 0; // positive turns the content clockwise (its right side goes down)
    uint32_t seed = 1;
    int left = 200, top = 260, right = 200, bottom = 200; // the level text block's margins
    int lineSpacing = 60;
    int letterHeight = 20; // widths, strokes and gaps follow it
    int raggedRight = 300; // lines end up to this many pixels before the right margin
    bool paperIsOne = false, lsbFirst = false;
    bool leftRule = false; // a frame line down the page, 20 pixels left of the text, as on a form
};

// A page of text lines made of word-like blobs, drawn level and turned about the page's centre.
// `corner`, when given, receives the top-left corner of the level text's bounding box.
BitImage textPage(const TextPageOptions& options, int* cornerX = nullptr, int* cornerY = nullptr);

// Where the turn of a text page takes the level point (x, y).
void turnPoint(const TextPageOptions& options, double x, double y, double& outX, double& outY);

// The skew of an angle (clockwise positive) as a pair with skewDy = 100000.
void pairOf(double degrees, int64_t& dx, int64_t& dy);

// The angle (clockwise positive) that a pair stands for.
double degreesOf(int64_t dx, int64_t dy);

// A context for the pixels of `image`.
skew::Context contextFor(BitImage& image);

// The shears as a per-pixel mapping: the pixel at (x, y) of the result comes from
// (x + u(y), y + v(x + u(y))) of the input, paper where that lies outside; only the shears that
// c.shearMode selects take part. Compares only the pixels inside the width.
BitImage shearModel(const BitImage& input, const skew::Context& c);
int64_t modelV(const skew::Context& c, int64_t column);
int64_t modelU(const skew::Context& c, int64_t y);

// Same pixels inside the width.
bool samePixels(const BitImage& a, const BitImage& b, std::string* where = nullptr);

} // namespace ny::test
