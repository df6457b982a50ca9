// Test side of the painter: pixel buffers of every depth with a plain per-pixel model, and the
// module picture read back from painted pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codeone_symbol/layout.h"
#include "codeone_symbol/version_table.h"

namespace ny::test {

// Pixels of any depth; row y (0 = top) lies at index y, or height - 1 - y when bottomUp.
struct Surface {
    int width = 0, height = 0, bitsPerPixel = 1, stride = 0;
    bool lsbFirst = false, bottomUp = false;
    std::vector<uint8_t> bytes;

    Surface() = default;
    Surface(int width, int height, int bitsPerPixel, bool lsbFirst = false, bool bottomUp = false,
            uint8_t fill = 0);
    uint8_t* row(int y);
    const uint8_t* row(int y) const;
    uint32_t pixel(int x, int y) const;             // the stored value: bit, nibble, byte, little-endian
    void setPixel(int x, int y, uint32_t v);        // the plain per-pixel model of a fill
    uint8_t* memoryStart() { return bytes.data(); } // the first row in memory
};

// The module picture of a symbol painted at (left, top) with modules of `module` pixels: 1 where
// every pixel of the module has the dark value, 0 where every pixel has another value, 2 where
// the module's pixels differ.
codeone::ModuleMatrix readSymbol(const Surface& s, int left, int top, int module,
                                 const codeone::VersionInfo& v, uint32_t dark);

// The codewords that the data modules of a module picture carry.
std::vector<uint8_t> codewordsOf(const codeone::ModuleMatrix& m, const codeone::VersionInfo& v);

// Rows of '#' (dark) and '.' (light).
std::vector<std::string> art(const codeone::ModuleMatrix& m);

} // namespace ny::test
