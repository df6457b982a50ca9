// Helpers of the line removal tests: pixels of run lists, lists from pixels, list arrays of images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "line/lists.h"
#include "tests/support/images.h"

namespace ny::line::test {

// A test with a call's context whose pool has started.
struct WithContext : ::testing::Test {
    Context cx;
    void SetUp() override { ASSERT_TRUE(cx.pool.startPool()); }
};

using Pixels = std::vector<bool>;

// The pixels a list describes, read pair by pair through the markers (ends clamped to len).
inline Pixels pixelsOf(ListHead list, std::uint32_t len) {
    Pixels ink(len);
    RunWord* cursor = valuesOf(list);
    for (;;) {
        const std::uint32_t start = readNext(cursor);
        std::uint32_t end = readNext(cursor);
        if (start >= len) return ink;
        for (std::uint32_t x = start; x < end && x < len; ++x) ink[x] = true;
    }
}

// The values of a plain list for the pixels (header first, terminators last).
inline std::vector<RunWord> wordsOf(const Pixels& ink) {
    std::vector<RunWord> words{0};
    bool current = false;
    for (std::size_t x = 0; x < ink.size(); ++x)
        if (ink[x] != current) {
            words.push_back(static_cast<RunWord>(x));
            current = ink[x];
        }
    for (int t = 0; t < 4; ++t) words.push_back(static_cast<RunWord>(ink.size()));
    return words;
}

// A chained list holding `words` (header first); the header ends as 0.
inline ListHead chainedList(Context& cx, const std::vector<RunWord>& words) {
    ListHead head;
    RunWord* cursor;
    startLists(cx, 1, &head, &cursor);
    for (std::size_t i = 1; i < words.size(); ++i) appendValue(cx, cursor, head[0], words[i]);
    head[0] = 0;
    return head;
}

inline std::size_t blocksOf(ListHead list) {
    std::size_t n = 1;
    for (RunWord* b = list; b[kMarkerWord] == runs::kChainMarker; b = runs::loadLink(b + kMarkerWord + 1))
        ++n;
    return n;
}

inline std::size_t freeBlockCount(const Context& cx) {
    std::size_t n = 0;
    for (RunWord* b = cx.freeBlocks; b; b = runs::loadLink(b + kMarkerWord + 1)) ++n;
    return n;
}

// The row lists of an image, as flat lists; chained instead when `chained`.
inline ListArray rowLists(Context& cx, const ny::test::BitImage& image, bool chained = false) {
    ListArray rows{cx.allocArray<ListHead>(image.height), std::uint32_t(image.height),
                   std::uint32_t(image.width)};
    for (int y = 0; y < image.height; ++y) {
        Pixels ink(image.width);
        for (int x = 0; x < image.width; ++x) ink[x] = image.ink(x, y);
        const auto words = wordsOf(ink);
        rows.lists[y] =
            chained ? chainedList(cx, words) : makeFlatList(cx, words.data(), std::uint32_t(words.size()));
    }
    return rows;
}

} // namespace ny::line::test
