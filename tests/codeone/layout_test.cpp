// The module layout: structure patterns as pictures, reference columns, where the first
// codewords go, and that the data modules hold exactly the codewords of each version.
#include <gtest/gtest.h>

#include <set>

#include "codeone_symbol/layout.h"
#include "symbol_reader.h"

using namespace ny::codeone;

namespace {

ModuleMatrix blank(const VersionInfo& v) {
    const std::vector<uint8_t> zeros(size_t(v.totalCodewords()), 0);
    return symbolMatrix(v, zeros.data());
}

// Rows (first to last) in which column col is dark.
std::vector<int> darkRows(const ModuleMatrix& m, int col) {
    std::vector<int> rows;
    for (int r = 0; r < m.height; ++r)
        if (m.at(col, r)) rows.push_back(r);
    return rows;
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

} // namespace

TEST(Layout, VersionAWithoutData) {
    const std::vector<std::string> expected = {
        "....##............", //  0 top reference and its first mark
        "....#.............", //
        "....#.............", //
        "....#.............", //
        "....#.............", //
        "....#.......#.....", //  5 the extra module of A and B
        "##################", //  6 full bar
        "..................", //
        ".################.", //  8 frame
        ".#..............#.", //
        ".################.", // 10
        "............#.....", // 11 bottom reference
        "............#.....", //
        "............#.....", //
        "............#.....", //
        "............##....", // 15
    };
    EXPECT_EQ(ny::test::art(blank(versionInfo(3))), expected);
}

TEST(Layout, ReferenceColumnsOfVersionC) {
    const ModuleMatrix c = blank(versionInfo(5));
    // Data rows are 0-9 and 18-27; the centre pattern's own rows (10-17) are left out here.
    auto inDataRows = [](std::vector<int> rows) {
        std::erase_if(rows, [](int r) { return r >= 11 && r <= 16; });
        return rows;
    };
    std::vector<int> col4 = range(0, 10), col26 = range(0, 12);
    for (int r : range(17, 27)) col4.push_back(r), col26.push_back(r);
    EXPECT_EQ(inDataRows(darkRows(c, 4)), inDataRows(col4));
    EXPECT_EQ(inDataRows(darkRows(c, 26)), inDataRows(col26));
    EXPECT_EQ(topReferenceColumns(versionInfo(5)), (std::vector<int>{4, 26}));
    EXPECT_EQ(bottomReferenceColumns(versionInfo(5)), (std::vector<int>{26, 4}));
    // Versions A and B mirror the bottom references: column c, then c + b + 2, ...
    EXPECT_EQ(bottomReferenceColumns(versionInfo(3)), (std::vector<int>{12}));
    EXPECT_EQ(bottomReferenceColumns(versionInfo(4)), (std::vector<int>{16}));
}

TEST(Layout, FirstCodewordsOfVersionA) {
    const VersionInfo& a = versionInfo(3);
    std::vector<uint8_t> cw(size_t(a.totalCodewords()), 0);
    cw[0] = 0xA5;
    const ModuleMatrix m = symbolMatrix(a, cw.data());
    const ModuleMatrix none = blank(a);
    std::vector<std::pair<int, int>> changed;
    for (int r = 0; r < a.height; ++r)
        for (int col = 0; col < a.width; ++col)
            if (m.at(col, r) != none.at(col, r)) changed.push_back({col, r});
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {1, 1}, {3, 1}}));

    const std::vector<ModulePos> modules = dataModules(a);
    auto at = [&](int codeword) {
        return std::pair<int, int>{modules[size_t(8 * codeword)].col, modules[size_t(8 * codeword)].row};
    };
    EXPECT_EQ(at(1), (std::pair<int, int>{6, 0})); // columns 4 and 5 skipped
    EXPECT_EQ(at(4), (std::pair<int, int>{0, 2}));
    // The odd pair of A (a = 5): row 4 with row 11, each skipping its own reference columns.
    EXPECT_EQ(at(8), (std::pair<int, int>{0, 4}));
    EXPECT_EQ((std::pair<int, int>{modules[8 * 8 + 4].col, modules[8 * 8 + 4].row}),
              (std::pair<int, int>{0, 11}));
}

TEST(Layout, DataModulesHoldExactlyTheCodewords) {
    for (const VersionInfo& v : kVersions) {
        SCOPED_TRACE(v.letter);
        const std::vector<ModulePos> modules = dataModules(v);
        ASSERT_EQ(modules.size(), size_t(v.totalCodewords()) * 8);
        const ModuleMatrix structure = blank(v);
        std::set<std::pair<int, int>> distinct;
        for (const ModulePos& p : modules) {
            distinct.insert({p.col, p.row});
            EXPECT_TRUE(p.row < v.upperRows || p.row >= v.height - v.upperRows)
                << int(p.col) << "," << int(p.row);
            EXPECT_EQ(structure.at(p.col, p.row), 0) << int(p.col) << "," << int(p.row);
        }
        EXPECT_EQ(distinct.size(), modules.size());
        // Every data row holds data except in the two columns of each reference pattern.
        const int refs = int(topReferenceColumns(v).size());
        EXPECT_EQ(int(modules.size()), 2 * v.upperRows * (v.width - 2 * refs));
        // Codewords of all ones darken every data module and nothing else.
        const std::vector<uint8_t> ones(size_t(v.totalCodewords()), 0xFF);
        const ModuleMatrix full = symbolMatrix(v, ones.data());
        int added = 0;
        for (size_t i = 0; i < full.cells.size(); ++i) added += full.cells[i] - structure.cells[i];
        EXPECT_EQ(added, int(modules.size()));
    }
}
