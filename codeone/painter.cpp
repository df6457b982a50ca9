// The painter. The plain form follows the symbol's description literally: background, full
// bars, frame, inner bars, reference patterns, then one fill per dark data module. The fast form
// builds the module matrix first; with the background it paints each module row on one pixel
// row (packed pixels as one stream of bits, wider pixels run by run of one colour) and copies
// that row onto the module's other pixel rows; without it, or for a symbol reaching past the image, it fills
// each run of dark modules as one rectangle.
#include "painter.h"

#include "codeone_symbol/layout.h"

#include <vector>

namespace ny::codeone {
namespace {

void fillModules(const Placement& p, int col0, int row0, int col1, int row1, uint32_t value) {
    const int m = p.module;
    fillRect(p.canvas, p.left + (col0 + kQuietZone) * m, p.top + (row0 + kQuietZone) * m,
             p.left + (col1 + kQuietZone) * m, p.top + (row1 + kQuietZone) * m, value);
}

void paintBackground(const Placement& p, const VersionInfo& v) {
    if (p.noBackground) return;
    fillRect(p.canvas, p.left, p.top, p.left + v.quietWidth() * p.module, p.top + v.quietHeight() * p.module,
             p.light);
}

// Calls run(col0, col1) for each run of dark modules col0 <= col < col1 of a module row.
template <class Run>
void forEachDarkRun(const ModuleMatrix& m, int row, Run&& run) {
    const uint8_t* cells = &m.cells[size_t(row) * size_t(m.width)];
    for (int col = 0; col < m.width;) {
        if (!cells[col]) {
            ++col;
            continue;
        }
        int end = col + 1;
        while (end < m.width && cells[end]) ++end;
        run(col, end);
        col = end;
    }
}

} // namespace

void paintSymbol(const Placement& p, const VersionInfo& v, const uint8_t* codewords) {
    const ModuleMatrix m = symbolMatrix(v, codewords);
    const int size = p.module;
    const int right = p.left + v.quietWidth() * size, bottom = p.top + v.quietHeight() * size;
    const bool inside =
        p.left >= 0 && p.top >= 0 && right <= p.canvas.rowPixels() && bottom <= p.canvas.height;
    if (p.noBackground || !inside) {
        // Every dark module on its own pixels; nothing else is touched.
        paintBackground(p, v);
        for (int row = 0; row < m.height; ++row)
            forEachDarkRun(m, row,
                           [&](int col0, int col1) { fillModules(p, col0, row, col1, row + 1, p.dark); });
        return;
    }
    // The quiet zone, then each module row painted whole on its first pixel row and copied onto
    // the other pixel rows of the module.
    const int x0 = p.left + kQuietZone * size, x1 = right - kQuietZone * size;
    const int y0 = p.top + kQuietZone * size, y1 = bottom - kQuietZone * size;
    fillRect(p.canvas, p.left, p.top, right, y0, p.light);
    fillRect(p.canvas, p.left, y1, right, bottom, p.light);
    fillRect(p.canvas, p.left, y0, x0, y1, p.light);
    fillRect(p.canvas, x1, y0, right, y1, p.light);
    for (int row = 0; row < m.height; ++row) {
        const int y = y0 + row * size;
        paintModuleRow(p.canvas, y, x0, &m.cells[size_t(row) * size_t(m.width)], m.width, size, p.dark,
                       p.light);
        repeatRowSpan(p.canvas, y, y + size, x0, x1);
    }
}

void paintSymbolPlain(const Placement& p, const VersionInfo& v, const uint8_t* codewords) {
    paintBackground(p, v);
    for (const ModuleRect& r : structureRects(v)) {
        if (!r.dark && p.noBackground) continue;
        fillModules(p, r.col0, r.row0, r.col1, r.row1, r.dark ? p.dark : p.light);
    }
    const std::vector<ModulePos> modules = dataModules(v);
    for (size_t i = 0; i < modules.size(); ++i)
        if ((codewords[i / 8] >> (7 - i % 8)) & 1)
            fillModules(p, modules[i].col, modules[i].row, modules[i].col + 1, modules[i].row + 1, p.dark);
}

} // namespace ny::codeone
