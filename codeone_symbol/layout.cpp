// The module layout: structure patterns and the placement of the codeword bits.
//
// The centre pattern sits between the a upper and the a lower data rows: k full-width bars on
// alternate rows, then a frame one module wide around n inner bars. Reference patterns run
// vertically through the data rows: top ones from column b every c + 2 columns (alternately
// reaching just past the upper data rows and down through the full bars), bottom ones mirrored
// from the right edge, each a dark column beside a column dark every twelfth row.
//
// Codewords fill pairs of rows, 4 data columns each, the upper row taking bits 7-4 and the
// lower bits 3-0, left to right across the width, skipping the two columns of every reference
// pattern in the row. The pairs run down the upper data rows and then the lower ones; with an
// odd a the last upper row pairs with the first lower row, each skipping its own references.
#include "codeone_symbol/layout.h"

#include <algorithm>

namespace ny::codeone {

std::vector<int> topReferenceColumns(const VersionInfo& v) {
    std::vector<int> cols;
    for (int x = v.firstRefColumn; x < v.width; x += v.refSpacing + 2) cols.push_back(x);
    return cols;
}

std::vector<int> bottomReferenceColumns(const VersionInfo& v) {
    std::vector<int> cols;
    for (int x = v.width - v.firstRefColumn - 2; x > 0; x -= v.refSpacing + 2) cols.push_back(x);
    return cols;
}

std::vector<ModuleRect> structureRects(const VersionInfo& v) {
    const int a = v.upperRows, k = v.fullBars, n = v.innerBars, w = v.width, h = v.height;
    std::vector<ModuleRect> rects;
    for (int i = 0; i < k; ++i) rects.push_back({0, a + 1 + 2 * i, w, a + 2 + 2 * i, true});
    const int f0 = a + 1 + 2 * k, f1 = f0 + 2 * n + 2;
    rects.push_back({1, f0, w - 1, f0 + 1, true});     // top border
    rects.push_back({1, f1, w - 1, f1 + 1, true});     // bottom border
    rects.push_back({1, f0 + 1, 2, f1, true});         // left border
    rects.push_back({w - 2, f0 + 1, w - 1, f1, true}); // right border
    rects.push_back({2, f0 + 1, w - 2, f1, false});    // inside
    for (int i = 1; i <= n; ++i) rects.push_back({2, f0 + 2 * i, w - 2, f0 + 2 * i + 1, true});
    const int marks = (a + 1 + 11) / 12; // modules of the dotted column, one every 12 rows
    const std::vector<int> top = topReferenceColumns(v);
    for (size_t j = 0; j < top.size(); ++j) {
        const int x = top[j];
        const int length = j % 2 == 0 ? a + 1 : a + 2 * k - 1;
        rects.push_back({x, 0, x + 1, length, true});
        for (int m = 0; m < marks; ++m) rects.push_back({x + 1, 12 * m, x + 2, 12 * m + 1, true});
    }
    for (int x : bottomReferenceColumns(v)) {
        rects.push_back({x, h - a - 1, x + 1, h, true});
        for (int m = 0; m < marks; ++m) rects.push_back({x + 1, h - 1 - 12 * m, x + 2, h - 12 * m, true});
    }
    if (v.code <= 4) rects.push_back({w - 6, a, w - 5, a + 1, true});
    return rects;
}

namespace {

// The data columns of one row, left to right.
std::vector<int> dataColumns(const VersionInfo& v, bool upper) {
    const std::vector<int> refs = upper ? topReferenceColumns(v) : bottomReferenceColumns(v);
    std::vector<uint8_t> reserved(size_t(v.width), 0);
    for (int x : refs) reserved[size_t(x)] = reserved[size_t(x) + 1] = 1;
    std::vector<int> cols;
    for (int x = 0; x < v.width; ++x)
        if (!reserved[size_t(x)]) cols.push_back(x);
    return cols;
}

} // namespace

namespace {

// The row pairs that the codewords fill, in order, with the data columns of each row.
struct DataRows {
    struct Pair {
        int upper, lower;
    };
    std::vector<Pair> pairs;
    std::vector<int> upperCols, lowerCols; // of the upper and of the lower data rows

    explicit DataRows(const VersionInfo& v)
        : upperCols(dataColumns(v, true)), lowerCols(dataColumns(v, false)), a_(v.upperRows) {
        const int a = v.upperRows, h = v.height;
        for (int r = 0; r < a - 1; r += 2) pairs.push_back({r, r + 1});
        int lower = h - a;
        if (a % 2 == 1) pairs.push_back({a - 1, lower++});
        for (; lower < h; lower += 2) pairs.push_back({lower, lower + 1});
    }
    const std::vector<int>& columnsOf(int row) const { return row < a_ ? upperCols : lowerCols; }
    int codewordsPerPair() const { return int(upperCols.size()) / 4; }

  private:
    int a_;
};

} // namespace

std::vector<ModulePos> dataModules(const VersionInfo& v) {
    const DataRows rows(v);
    std::vector<ModulePos> modules;
    modules.reserve(size_t(v.totalCodewords()) * 8);
    for (const DataRows::Pair& p : rows.pairs) {
        const std::vector<int>& top = rows.columnsOf(p.upper);
        const std::vector<int>& bottom = rows.columnsOf(p.lower);
        for (size_t q = 0; q + 4 <= top.size(); q += 4) {
            for (size_t j = 0; j < 4; ++j) modules.push_back({uint8_t(top[q + j]), uint8_t(p.upper)});
            for (size_t j = 0; j < 4; ++j) modules.push_back({uint8_t(bottom[q + j]), uint8_t(p.lower)});
        }
    }
    return modules;
}

ModuleMatrix symbolMatrix(const VersionInfo& v, const uint8_t* codewords) {
    ModuleMatrix m;
    m.width = v.width;
    m.height = v.height;
    m.cells.assign(size_t(v.width) * size_t(v.height), 0);
    uint8_t* cells = m.cells.data();
    const size_t w = size_t(v.width);
    for (const ModuleRect& r : structureRects(v))
        for (int row = r.row0; row < r.row1; ++row)
            std::fill_n(cells + size_t(row) * w + size_t(r.col0), r.col1 - r.col0, uint8_t(r.dark ? 1 : 0));
    // Data modules are light in the structure, so each bit is simply stored.
    const DataRows rows(v);
    const int perPair = rows.codewordsPerPair();
    const uint8_t* cw = codewords;
    for (const DataRows::Pair& p : rows.pairs) {
        const int* top = rows.columnsOf(p.upper).data();
        const int* bottom = rows.columnsOf(p.lower).data();
        uint8_t* upper = cells + size_t(p.upper) * w;
        uint8_t* lower = cells + size_t(p.lower) * w;
        for (int q = 0; q < perPair; ++q, ++cw) {
            const unsigned c = *cw;
            for (int j = 0; j < 4; ++j) {
                upper[top[4 * q + j]] = uint8_t(c >> (7 - j) & 1);
                lower[bottom[4 * q + j]] = uint8_t(c >> (3 - j) & 1);
            }
        }
    }
    return m;
}

} // namespace ny::codeone
