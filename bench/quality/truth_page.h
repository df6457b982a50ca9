// Pages with truth layers for judging cleaning stages: what each ink pixel is (text, rule, speck)
// and, for text, which component it belongs to and what kind of content that component is. Pages
// are drawn level in physical units (inches), so every size follows the resolution (a 10-point
// x-height is 10 pixels at 150 dpi and 40 at 600 dpi, and fax pages at 204 x 98 dpi get their
// non-square pixels), then turned by a known angle. Made from a seed: the same options give the
// same page.
//
// Angles: `degrees` is the physical angle (as on paper), positive when the content is turned
// clockwise on the screen (its right side lower), the convention of `nyvorn`. On a page with
// different horizontal and vertical resolutions the angle in pixels differs: pixelDegrees() and
// physicalDegrees() convert.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/page_generator.h"
#include "bench/quality/components.h"

namespace ny::quality {

// What a page shows. Each kind mixes the content classes that real pages of that kind hold.
enum class Kind : uint8_t {
    Book,     // one column of 10-12 pt body text, a bold headline, a drop capital, periods
    Columns,  // three columns of 8-9 pt text with column rules under a 48-72 pt headline
    Sparse,   // a few short lines far apart
    Table,    // a ruled grid with digits standing on the rules, a bold header row
    Form,     // form boxes with labels, underlined fields (descenders crossing), dashed rules
    Music,    // staves with note heads, stems, beams and bar lines, a title
    Magazine, // headline, columns, a halftone photo, a reversed (white on black) box, a dashed rule
};
constexpr int kindCount = 7;
const char* kindName(Kind kind);

// The class of a text component (the content it is part of).
enum Class : uint8_t { Body, Bold, DropCap, Dot, Digit, Underlined, Music, Photo, Reversed };
constexpr int classCount = 9;
const char* className(int cls);

// The resolutions the harness works at; "fax" is 204 x 98 dpi.
struct Resolution {
    const char* name;
    int x, y;
};
extern const Resolution resolutions[6];

double pixelDegrees(double physical, int xDpi, int yDpi);
double physicalDegrees(double pixel, int xDpi, int yDpi);

struct TruthOptions {
    Kind kind = Kind::Book;
    int xDpi = 300, yDpi = 300;
    double degrees = 0; // physical, positive clockwise
    uint32_t seed = 1;
    double widthInches = 8.27, heightInches = 11.69; // A4
    bool specks = true;
};

struct TruthPage {
    TruthOptions options;
    // bits: all ink. textMask: text ink, also where it crosses a rule. rules: ink of rules at least an
    // inch long that no text covers (what line removal should take). specks: isolated specks (what
    // speck removal should take). Ink in none of the three: dashes and other rule-like marks shorter
    // than an inch, which line removal may take or keep.
    bench::Page page;
    std::vector<uint8_t> specks;
    std::vector<uint8_t> nearRules; // rule and mark ink widened by 1/50 inch: text here is "under a rule"
    Components text, speckParts;
    std::vector<uint8_t> textClass; // per text component
};

TruthPage makeTruthPage(const TruthOptions& options);

// The descriptor of a page-shaped picture at `pixels` with the page's resolutions (no report box).
ImageDescriptor describeTruth(const TruthPage& truth, void* pixels);

} // namespace ny::quality
