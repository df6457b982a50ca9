// The painter. The plain form follows the symbol's description literally: background, full
// bars, frame, inner bars, reference patterns, then one fill per dark data module. The fast form
// builds the module matrix first and fills each module row's runs of dark modules as one
// rectangle each, so that a row of adjacent modules is one fill.
#include "painter.h"

#include "layout.h"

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

} // namespace

void paintSymbol(const Placement& p, const VersionInfo& v, const uint8_t* codewords) {
    paintBackground(p, v);
    const ModuleMatrix m = symbolMatrix(v, codewords);
    for (int row = 0; row < m.height; ++row) {
        const uint8_t* cells = &m.cells[size_t(row) * size_t(m.width)];
        for (int col = 0; col < m.width;) {
            if (!cells[col]) {
                ++col;
                continue;
            }
            int end = col + 1;
            while (end < m.width && cells[end]) ++end;
            fillModules(p, col, row, end, row + 1, p.dark);
            col = end;
        }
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
