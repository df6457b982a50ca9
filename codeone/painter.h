// Painting a Code One symbol into pixels.
#ifndef NY_CODEONE_PAINTER_H
#define NY_CODEONE_PAINTER_H

#include "codeone_symbol/version_table.h"
#include "fill.h"

#include <cstdint>

namespace ny::codeone {

struct Placement {
    Canvas canvas;
    int left = 0, top = 0; // top-left pixel of the symbol's quiet zone
    int module = 5;        // side of one module in pixels
    uint32_t dark = 1, light = 0;
    bool noBackground = false; // paint the dark modules only
};

// Paints the symbol of version v with its codewords (data then check codewords): unless
// noBackground, the whole area, quiet zone included, light; then every dark module.
void paintSymbol(const Placement& p, const VersionInfo& v, const uint8_t* codewords);

// The same picture painted step by step, one rectangle per pattern and one fill per data bit
// in the order of the symbol's description; the reference for paintSymbol.
void paintSymbolPlain(const Placement& p, const VersionInfo& v, const uint8_t* codewords);

} // namespace ny::codeone

#endif
