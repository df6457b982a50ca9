// Code One symbols for the reader's tests: painted by the real writer (Ny5w32), placed on a page
// turned, tilted and scaled, and read back through Ny7r32's export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nyvorn/symbol_reader.h"
#include "tests/support/images.h"

namespace ny::test {

// A symbol in its own 1-bit image, quiet zone included (a set bit is dark), at `module` pixels
// per module (5 or more: the writer's smallest).
struct WrittenSymbol {
    uint32_t status = 0;
    BitImage image;
};
WrittenSymbol writeSymbol(const std::vector<uint8_t>& data, uint32_t version, uint32_t flags = 0,
                          uint32_t append = 0, int module = 5);

// Copies `symbol` (all of it, light pixels too) onto `page`, scaled by `scale` and turned by
// `degrees` clockwise about its centre, which lands on (cx, cy); nearest-neighbour sampling.
void placeSymbol(BitImage& page, const BitImage& symbol, double cx, double cy, double degrees, double scale);

// Every pixel of the page flipped.
void invert(BitImage& page);

struct ReadEntry {
    SymbolResult header{};
    std::vector<uint8_t> data;
};
struct ReadOutcome {
    uint32_t status = 0;
    std::vector<ReadEntry> entries;
    uint32_t rejected = 0, outcome = 0;
};

// Ny7ReadDIB on the page as a top-down device-independent bitmap with a two-colour table that
// matches the page's polarity (or, with `header` false, through the descriptor alone); the
// list is copied out and released.
ReadOutcome readPage(const BitImage& page, uint32_t flags = NY_SYMBOL_READ_BOTH_POLARITIES,
                     bool header = true, SymbolReadParams* record = nullptr);

std::string show(const std::vector<uint8_t>& bytes);

} // namespace ny::test
