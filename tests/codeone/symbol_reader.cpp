/*
 * Models a packed pixel buffer and reads a painted symbol back from it. Both pixel and setPixel go
 * through row, which settles the row order for them. Reading takes two steps: readSymbol turns
 * squares of pixels into cells 0, 1 or 2, and codewordsOf packs the data cells into bytes for a
 * decoder. Coordinates must lie inside the surface.
 */
#include "symbol_reader.h"

namespace ny::test {

// Rows are padded to whole 32-bit words: 110 pixels at 1 bit give (110 + 31) / 32 * 4 = 16 bytes.
Surface::Surface(int w, int h, int bpp, bool lsb, bool up, uint8_t fill)
    : width(w), height(h), bitsPerPixel(bpp), stride((w * bpp + 31) / 32 * 4), lsbFirst(lsb), bottomUp(up),
      bytes(size_t(stride) * size_t(h), fill) {}

uint8_t* Surface::row(int y) {
    return bytes.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(stride);
}
const uint8_t* Surface::row(int y) const {
    return bytes.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(stride);
}

uint32_t Surface::pixel(int x, int y) const {
    const uint8_t* r = row(y);
    switch (bitsPerPixel) {
    case 1:
        // The shift binds tighter than the mask. Pixel 10 is in byte 1: bit 5 with the high bit
        // first, bit 2 with lsbFirst.
        return r[x / 8] >> (lsbFirst ? x % 8 : 7 - x % 8) & 1;
    case 4:
        return (x % 2 == 0) != lsbFirst ? r[x / 2] >> 4 : r[x / 2] & 0xF;
    case 8:
        return r[x];
    case 16:
        return r[2 * x] | r[2 * x + 1] << 8;
    case 24:
        return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
    default:
        // The cast keeps the top byte out of the sign bit of an int.
        return r[4 * x] | r[4 * x + 1] << 8 | r[4 * x + 2] << 16 | uint32_t(r[4 * x + 3]) << 24;
    }
}

void Surface::setPixel(int x, int y, uint32_t v) {
    uint8_t* r = row(y);
    switch (bitsPerPixel) {
    case 1: {
        const uint8_t mask = uint8_t(1 << (lsbFirst ? x % 8 : 7 - x % 8));
        r[x / 8] = v ? (r[x / 8] | mask) : (r[x / 8] & ~mask);
        break;
    }
    case 4:
        if ((x % 2 == 0) != lsbFirst)
            r[x / 2] = uint8_t((r[x / 2] & 0x0F) | (v & 0xF) << 4);
        else
            r[x / 2] = uint8_t((r[x / 2] & 0xF0) | (v & 0xF));
        break;
    default:
        for (int i = 0; i < bitsPerPixel / 8; ++i) r[x * (bitsPerPixel / 8) + i] = uint8_t(v >> (8 * i));
        break;
    }
}

codeone::ModuleMatrix readSymbol(const Surface& s, int left, int top, int module,
                                 const codeone::VersionInfo& v, uint32_t dark) {
    codeone::ModuleMatrix m;
    m.width = v.width;
    m.height = v.height;
    m.cells.assign(size_t(v.width) * size_t(v.height), 0);
    for (int row = 0; row < v.height; ++row) {
        for (int col = 0; col < v.width; ++col) {
            const int x0 = left + (col + codeone::kQuietZone) * module;
            const int y0 = top + (row + codeone::kQuietZone) * module;
            // The first pixel sets the value that the rest of the module must share; one that
            // disagrees makes the cell 2.
            const uint8_t first = s.pixel(x0, y0) == dark;
            uint8_t cell = first;
            for (int y = y0; y < y0 + module; ++y)
                for (int x = x0; x < x0 + module; ++x)
                    if ((s.pixel(x, y) == dark) != first) cell = 2;
            m.at(col, row) = cell;
        }
    }
    return m;
}

std::vector<uint8_t> codewordsOf(const codeone::ModuleMatrix& m, const codeone::VersionInfo& v) {
    const std::vector<codeone::ModulePos> modules = codeone::dataModules(v);
    std::vector<uint8_t> cw(modules.size() / 8, 0);
    // Modules fill bytes from the high bit down: module 10 sets 0x20 in byte 1. A mixed cell (2)
    // leaves its bit 0, so callers must look for such cells themselves.
    for (size_t i = 0; i < modules.size(); ++i)
        if (m.at(modules[i].col, modules[i].row) == 1) cw[i / 8] |= uint8_t(0x80 >> (i % 8));
    return cw;
}

std::vector<std::string> art(const codeone::ModuleMatrix& m) {
    std::vector<std::string> rows;
    for (int row = 0; row < m.height; ++row) {
        std::string line;
        for (int col = 0; col < m.width; ++col) line += ".#?"[m.at(col, row)];
        rows.push_back(line);
    }
    return rows;
}

} // namespace ny::test
