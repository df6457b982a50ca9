// Run lists inside the line removal: chained blocks and their boundaries, the markers as every
// reader sees them, cutRun, release, and the transpose against the pixels it must describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "line/detect.h"
#include "line/lists.h"
#include "tests/line/line_support.h"
#include "tests/support/images.h"

namespace {

using namespace ny::line;
using namespace ny::line::test;
using ny::runs::kDeletedMarker;

using ChainedList = WithContext;
using CutRun = WithContext;
using Transpose = WithContext;

TEST_F(ChainedList, ValuesAroundBlockBoundaries) {
    struct Case {
        std::uint32_t values;
        std::size_t blocks;
    } cases[] = {{1, 1}, {50, 1}, {51, 2}, {52, 2}, {101, 2}, {102, 3}, {152, 3}, {153, 4}, {400, 8}};
    for (const Case& c : cases) {
        ListHead head;
        RunWord* cursor;
        startLists(cx, 1, &head, &cursor);
        EXPECT_EQ(head[0], kFirstBlockValues);
        for (std::uint32_t i = 0; i < c.values; ++i) appendValue(cx, cursor, head[0], RunWord(i * 7 % 1000));
        EXPECT_EQ(blocksOf(head), c.blocks) << c.values << " values";
        RunWord* read = valuesOf(head);
        for (std::uint32_t i = 0; i < c.values; ++i) {
            ASSERT_EQ(peekNext(read), RunWord(i * 7 % 1000));
            ASSERT_EQ(readNext(read), RunWord(i * 7 % 1000)) << "value " << i << " of " << c.values;
        }
        // Overwrite every value through the markers, then read them back.
        RunWord* write = valuesOf(head);
        for (std::uint32_t i = 0; i < c.values; ++i) overwriteNext(write, RunWord(i));
        read = valuesOf(head);
        for (std::uint32_t i = 0; i < c.values; ++i) ASSERT_EQ(readNext(read), RunWord(i));
        const std::size_t freeBefore = freeBlockCount(cx);
        releaseList(cx, head);
        EXPECT_EQ(freeBlockCount(cx), freeBefore + c.blocks);
    }
    // Blocks given back are used again before the pool is asked for more.
    const std::size_t spare = freeBlockCount(cx);
    const std::uint32_t tagged = ny::frame::Pool::blockSize(cx.freeBlocks);
    for (std::size_t i = 0; i < spare; ++i) EXPECT_EQ(takeBlock(cx)[kMarkerWord], 0);
    EXPECT_EQ(tagged, kBlockTag);
    EXPECT_EQ(cx.freeBlocks, nullptr);
}

TEST_F(ChainedList, FlatListsNeverCarryTheBlockTag) {
    std::vector<RunWord> words(60, 5);
    for (std::uint32_t k = 5; k <= 60; ++k) {
        ListHead flat = makeFlatList(cx, words.data(), k);
        EXPECT_NE(ny::frame::Pool::blockSize(flat), kBlockTag) << k << " words";
        releaseList(cx, flat);
        EXPECT_EQ(cx.freeBlocks, nullptr) << "a flat list stays with the pool";
    }
}

// A long row stored chained, with pairs deleted by two overwrites from the cursor saved before the
// pair was read: also the pairs whose two words lie in different blocks. Every reader — the
// renderer, cutRun and the transpose — sees the remaining runs only.
TEST_F(ChainedList, EveryReaderHonoursChainAndDeletionMarkers) {
    std::mt19937 rng(5);
    const std::uint32_t len = 997;
    Pixels ink(len);
    for (std::uint32_t x = 0; x < len; ++x) ink[x] = (x / 3 + x / 7) % 2; // over 150 runs
    ListHead list = chainedList(cx, wordsOf(ink));
    ASSERT_GE(blocksOf(list), 5u);
    RunWord* cursor = valuesOf(list);
    for (std::uint32_t pair = 1;; ++pair) {
        RunWord* saved = cursor;
        const RunWord start = readNext(cursor), end = readNext(cursor);
        if (start >= len) break;
        // Pairs 51, 102, ... straddle a block boundary; delete those and a third of the others.
        if (pair % 51 == 0 || rng() % 3 == 0) {
            overwriteNext(saved, kDeletedMarker);
            overwriteNext(saved, kDeletedMarker);
            for (std::uint32_t x = start; x < end; ++x) ink[x] = false;
        }
    }
    EXPECT_EQ(pixelsOf(list, len), ink);

    std::vector<std::uint8_t> row(len / 8 + 1);
    ny::runs::runsToRow(row.data(), list, len, false, false);
    for (std::uint32_t x = 0; x < len; ++x) ASSERT_EQ(bool(row[x / 8] >> (7 - x % 8) & 1), ink[x]) << x;

    ListArray lines{&list, 1, len};
    ListArray columns = transpose(cx, lines);
    for (std::uint32_t x = 0; x < len; ++x) ASSERT_EQ(pixelsOf(columns.lists[x], 1)[0], ink[x]) << x;
    ListArray back = transpose(cx, columns);
    EXPECT_EQ(pixelsOf(back.lists[0], len), ink);

    cutRun(cx, &list, len, 100, 900);
    for (std::uint32_t x = 100; x < 900; ++x) ink[x] = false;
    EXPECT_EQ(pixelsOf(list, len), ink);
}

TEST_F(CutRun, Table) {
    struct Case {
        std::vector<RunWord> list;
        std::uint32_t len, a, b;
        std::vector<RunWord> expected; // compared by the pixels they describe
    } cases[] = {
        {{0, 0, 10, 10, 10, 10}, 10, 3, 7, {0, 0, 3, 7, 10, 10, 10, 10}},
        {{0, 0, 10, 10, 10, 10}, 10, 0, 10, {0, 10, 10, 10, 10}},
        {{0, 2, 6, 10, 10, 10, 10}, 10, 4, 5, {0, 2, 4, 5, 6, 10, 10, 10, 10}},
        {{0, 2, 6, 10, 10, 10, 10}, 10, 0, 3, {0, 3, 6, 10, 10, 10, 10}},  // cut the start of a run
        {{0, 2, 6, 10, 10, 10, 10}, 10, 5, 10, {0, 2, 5, 10, 10, 10, 10}}, // cut its end
        {{0, 1, 3, 5, 7, 8, 9, 10, 10, 10, 10}, 10, 2, 8, {0, 1, 2, 8, 9, 10, 10, 10, 10}}, // runs across
        {{0, 1, 3, 10, 10, 10, 10}, 10, 3, 9, {0, 1, 3, 10, 10, 10, 10}}, // paper only: nothing changes
        {{0, 0, 3, 7, 10, 10, 10, 10, 10},
         10,
         8,
         9,
         {0, 0, 3, 7, 8, 9, 10, 10, 10, 10}}, // closing 10 read as an end
    };
    for (const Case& c : cases) {
        for (bool chained : {false, true}) {
            ListHead list = chained ? chainedList(cx, c.list)
                                    : makeFlatList(cx, c.list.data(), std::uint32_t(c.list.size()));
            cutRun(cx, &list, c.len, c.a, c.b);
            std::vector<RunWord> expected = c.expected;
            EXPECT_EQ(pixelsOf(list, c.len), pixelsOf(expected.data(), c.len))
                << "cut [" << c.a << ", " << c.b << ")";
            EXPECT_EQ(list[0], 0);
        }
    }
    // In place: the same pixels as cutRun wherever no run splits; a split changes nothing.
    for (const Case& c : cases)
        for (bool chained : {false, true}) {
            ListHead list = chained ? chainedList(cx, c.list)
                                    : makeFlatList(cx, c.list.data(), std::uint32_t(c.list.size()));
            const Pixels before = pixelsOf(list, c.len);
            const Cut cut{std::uint16_t(c.a), std::uint16_t(c.b)};
            std::vector<RunWord> expected = c.expected;
            const bool splits =
                c.a > 0 && before[c.a - 1] && c.b < c.len && before[c.b] &&
                std::find(before.begin() + c.a, before.begin() + c.b, false) == before.begin() + c.b;
            EXPECT_EQ(cutRunsInPlace(list, c.len, &cut, 1), !splits) << "cut [" << c.a << ", " << c.b << ")";
            EXPECT_EQ(pixelsOf(list, c.len), splits ? before : pixelsOf(expected.data(), c.len))
                << "cut [" << c.a << ", " << c.b << ") in place";
        }
    // A cut of a long list gives back the old list's blocks.
    Pixels ink(1000);
    for (std::uint32_t x = 0; x < 1000; ++x) ink[x] = x % 4 == 0;
    ListHead list = chainedList(cx, wordsOf(ink));
    releaseList(cx, takeBlock(cx)); // at least one free block, which the new list takes
    const std::size_t blocks = blocksOf(list), freeBefore = freeBlockCount(cx);
    cutRun(cx, &list, 1000, 0, 1000);
    EXPECT_EQ(freeBlockCount(cx), freeBefore - 1 + blocks) << "old blocks back, one taken for the new list";
    EXPECT_EQ(pixelsOf(list, 1000), Pixels(1000));
}

TEST_F(Transpose, DocumentedExample) {
    // Rows [ink, paper, ink] and [ink, ink, paper].
    const auto image = ny::test::BitImage::fromArt({"#.#", "##."});
    ListArray columns = transpose(cx, rowLists(cx, image));
    ASSERT_EQ(columns.count, 3u);
    ASSERT_EQ(columns.length, 2u);
    const std::vector<RunWord> expected[] = {
        {0, 0, 2, 2, 2, 2, 2}, {0, 1, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 2, 2, 2}};
    for (int x = 0; x < 3; ++x) {
        RunWord* cursor = columns.lists[x];
        std::vector<RunWord> words{*cursor++};
        while (words.size() < expected[x].size()) words.push_back(readNext(cursor));
        EXPECT_EQ(words, expected[x]) << "column " << x;
    }
}

TEST_F(Transpose, MatchesPixelsAndTwiceGivesBack) {
    std::mt19937 rng(2024);
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 40}, {40, 1}, {3, 2}, {17, 9}, {64, 64}, {130, 77}, {300, 260}};
    for (Size size : sizes) {
        for (double p : {0.05, 0.5, 0.95}) {
            const auto image = ny::test::randomImage(rng, size.w, size.h, p, false, false);
            const ListArray rows = rowLists(cx, image, rng() & 1);
            const ListArray columns = transpose(cx, rows);
            ASSERT_EQ(columns.count, std::uint32_t(size.w));
            for (int x = 0; x < size.w; ++x) {
                const Pixels column = pixelsOf(columns.lists[x], size.h);
                for (int y = 0; y < size.h; ++y) ASSERT_EQ(column[y], image.ink(x, y)) << x << ", " << y;
            }
            const ListArray back = transpose(cx, columns);
            ASSERT_EQ(back.count, std::uint32_t(size.h));
            for (int y = 0; y < size.h; ++y)
                ASSERT_EQ(pixelsOf(back.lists[y], size.w), pixelsOf(rows.lists[y], size.w));
            releaseLists(cx, columns);
            releaseLists(cx, back);
        }
    }
}

// The columns near long vertical runs, from the rows: those within the margin of a column holding a
// run of 41 rows or more carry the image's column exactly, every other one is empty.
TEST_F(Transpose, NearColumnsHoldTheColumnsBesideLongRuns) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        const int w = 70 + int(rng() % 200), h = 30 + int(rng() % 700); // up to several bands of rows
        auto image = ny::test::randomImage(rng, w, h, 0.3, false, false);
        for (int line = 0; line < 6; ++line) { // vertical runs of 39 to 45 rows
            const int x = int(rng() % w), y0 = int(rng() % h), length = 39 + int(rng() % 7);
            for (int y = y0; y < std::min(h, y0 + length); ++y) image.setInk(x, y, true);
        }
        const std::uint32_t margin = 2 + rng() % 5;
        const ListArray columns = nearColumns(cx, rowLists(cx, image, rng() & 1), margin);
        ASSERT_EQ(columns.count, std::uint32_t(w));
        std::vector<bool> wanted(w, false);
        for (int x = 0; x < w; ++x)
            for (int y = 0, run = 0; y < h; ++y) {
                run = image.ink(x, y) ? run + 1 : 0;
                if (run > 40)
                    for (int k = std::max(0, x - int(margin)); k <= std::min(w - 1, x + int(margin)); ++k)
                        wanted[k] = true;
            }
        for (int x = 0; x < w; ++x) {
            const Pixels column = pixelsOf(columns.lists[x], h);
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(column[y], wanted[x] && image.ink(x, y))
                    << "column " << x << ", row " << y << " wanted " << wanted[x] << " ink "
                    << image.ink(x, y) << " size " << w << "x" << h;
        }
    }
}

} // namespace
