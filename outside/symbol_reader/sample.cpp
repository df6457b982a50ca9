// Module sampling.
#include "outside/symbol_reader/sample.h"

#include <cmath>

namespace ny::symbol_reader {

VersionLayout makeLayout(int version) {
    VersionLayout l;
    l.info = &codeone::versionInfo(version);
    l.data = codeone::dataModules(*l.info);
    const std::vector<uint8_t> zeros(size_t(l.info->totalCodewords()), 0);
    const codeone::ModuleMatrix plain = codeone::symbolMatrix(*l.info, zeros.data());
    std::vector<uint8_t> isData(size_t(l.info->width) * size_t(l.info->height), 0);
    for (const codeone::ModulePos& m : l.data) isData[size_t(m.row) * size_t(l.info->width) + m.col] = 1;
    for (int row = 0; row < l.info->height; ++row)
        for (int col = 0; col < l.info->width; ++col)
            if (!isData[size_t(row) * size_t(l.info->width) + size_t(col)]) {
                l.structure.push_back({uint8_t(col), uint8_t(row)});
                l.structureDark.push_back(plain.at(col, row));
            }
    return l;
}

bool moduleDark(const Picture& picture, const Placement& p, int col, int row) {
    static constexpr double kOffsets[5][2] = {
        {0, 0}, {-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25}, {0.25, 0.25}};
    int votes = 0;
    for (const auto& o : kOffsets) {
        const double c = col + 0.5 + o[0], r = row + 0.5 + o[1];
        const bool dark = picture.darkAt(int(std::floor(p.x(c, r))), int(std::floor(p.y(c, r))));
        votes += dark != p.invert;
    }
    return votes >= 3;
}

std::vector<uint8_t> readCodewords(const Picture& picture, const Placement& p, const VersionLayout& layout) {
    std::vector<uint8_t> codewords(layout.data.size() / 8, 0);
    for (size_t i = 0; i < layout.data.size(); ++i)
        if (moduleDark(picture, p, layout.data[i].col, layout.data[i].row))
            codewords[i / 8] |= uint8_t(0x80 >> (i % 8));
    return codewords;
}

double structureMatch(const Picture& picture, const Placement& p, const VersionLayout& layout) {
    size_t agree = 0;
    for (size_t i = 0; i < layout.structure.size(); ++i)
        agree += moduleDark(picture, p, layout.structure[i].col, layout.structure[i].row) ==
                 bool(layout.structureDark[i]);
    return layout.structure.empty() ? 0 : double(agree) / double(layout.structure.size());
}

} // namespace ny::symbol_reader
