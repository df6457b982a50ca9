// Reading the modules of a located symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "codeone_symbol/layout.h"
#include "outside/symbol_reader/locate.h"
#include "outside/symbol_reader/picture.h"

namespace ny::symbol_reader {

// What a reader needs of a version's layout, worked out once per call.
struct VersionLayout {
    const codeone::VersionInfo* info = nullptr;
    std::vector<codeone::ModulePos> data;      // the module of every codeword bit
    std::vector<codeone::ModulePos> structure; // every module that is not a data module
    std::vector<uint8_t> structureDark;        // and whether it is dark
};
VersionLayout makeLayout(int version);

// Whether module (col, row) is dark: the majority of five points, its centre and four points
// diagonally around it, as far out as the placement's reach.
bool moduleDark(const Picture& picture, const Placement& p, int col, int row);

// The codewords (data then check) of the symbol, as its modules show them.
std::vector<uint8_t> readCodewords(const Picture& picture, const Placement& p, const VersionLayout& layout);

// The share of the structure modules (centre pattern, reference columns) that look as they should.
double structureMatch(const Picture& picture, const Placement& p, const VersionLayout& layout);

} // namespace ny::symbol_reader
