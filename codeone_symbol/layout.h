// Module layout of Code One symbols: where the centre pattern, the reference patterns and the
// bits of every codeword lie. Shared by the writer and by any reader of the symbols.
//
// Module (col, row) counts from the top-left module of the symbol proper, quiet zone excluded.
#ifndef NY_CODEONE_LAYOUT_H
#define NY_CODEONE_LAYOUT_H

#include "codeone_symbol/version_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ny::codeone {

// A rectangle of modules, col0 <= col < col1, row0 <= row < row1, painted dark or light.
struct ModuleRect {
    int col0, row0, col1, row1;
    bool dark;
};

// The structure of a symbol as rectangles in painting order (a later one paints over an
// earlier one): full bars, the frame and its light inside, inner bars, the top and bottom
// reference patterns, and for versions A and B one extra dark module. The background (all
// light, quiet zone included) comes before them and the data modules after them.
std::vector<ModuleRect> structureRects(const VersionInfo& v);

struct ModulePos {
    uint8_t col, row;
};

// The module of every data bit: entry 8 * i + j holds bit 7 - j of codeword i, for the data
// codewords and then the check codewords (totalCodewords() * 8 entries).
std::vector<ModulePos> dataModules(const VersionInfo& v);

// Columns of the top and bottom reference patterns (each pattern covers that column and the
// next one).
std::vector<int> topReferenceColumns(const VersionInfo& v);
std::vector<int> bottomReferenceColumns(const VersionInfo& v);

// A symbol as a matrix of modules, one byte per module, 1 dark and 0 light.
struct ModuleMatrix {
    int width = 0, height = 0;
    std::vector<uint8_t> cells;

    uint8_t at(int col, int row) const { return cells[size_t(row) * size_t(width) + size_t(col)]; }
    uint8_t& at(int col, int row) { return cells[size_t(row) * size_t(width) + size_t(col)]; }
};

// The whole symbol of version v with its codewords (totalCodewords() of them).
ModuleMatrix symbolMatrix(const VersionInfo& v, const uint8_t* codewords);

} // namespace ny::codeone

#endif
