// The symbol reader's working picture read across the bars: its columns as rows against the
// picture read pixel by pixel, and the word-wise runs of bar pixels against a walk pixel by pixel,
// on random pictures of awkward sizes, in both orientations and polarities, up to and past the
// picture's edges.
#include <gtest/gtest.h>

#include <random>

#include "outside/symbol_reader/picture.h"
#include "outside/symbol_reader/trace.h"

using namespace ny::symbol_reader;

namespace {

// A checkerboard of random cells, up to longer than a word each way, with one pixel in six
// flipped: runs of every length along the rows and the columns.
Picture randomPicture(std::mt19937& rng, int width, int height) {
    Picture p;
    p.width = width, p.height = height;
    p.stride = (std::size_t(width) + 63) / 64 * 8;
    p.bits.assign(p.stride * std::size_t(height), 0);
    const int cellWidth = 1 + int(rng() % 100), cellHeight = 1 + int(rng() % 100);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((x / cellWidth + y / cellHeight) % 2 == 0) != (rng() % 6 == 0))
                p.bits[std::size_t(y) * p.stride + std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return p;
}

struct Size {
    int width, height;
} const sizes[] = {{1, 1}, {7, 9}, {64, 64}, {65, 130}, {200, 3}, {3, 200}, {129, 71}};

// Columns asked for in a random order, each strip of eight made on first use.
TEST(SymbolPicture, ColumnRowsHoldTheColumns) {
    std::mt19937 rng(3);
    for (const Size& s : sizes) {
        const Picture p = randomPicture(rng, s.width, s.height);
        ColumnRows columns(p);
        ASSERT_EQ(columns.stride(), (std::size_t(s.height) + 63) / 64 * 8);
        for (int i = 0; i < 2 * s.width; ++i) {
            const int x = int(rng() % unsigned(s.width));
            const uint8_t* row = columns.row(x);
            for (int y = 0; y < int(columns.stride() * 8); ++y)
                ASSERT_EQ(row[y / 8] >> (7 - y % 8) & 1, y < s.height && p.dark(x, y))
                    << s.width << "x" << s.height << ": " << x << "," << y;
        }
    }
}

TEST(SymbolPicture, BarRunsAreThePixelsTheViewShowsOneByOne) {
    std::mt19937 rng(5);
    for (const Size& s : sizes) {
        const Picture p = randomPicture(rng, s.width, s.height);
        ColumnRows columns(p);
        for (const bool transposed : {false, true})
            for (const bool invert : {false, true}) {
                const View view{&p, transposed, invert, &columns};
                const int columns = view.width(), rows = transposed ? p.width : p.height;
                for (int i = 0; i < 400; ++i) {
                    const int x = int(rng() % unsigned(columns + 4)) - 2,
                              y = int(rng() % unsigned(rows + 4)) - 2;
                    const int dir = rng() % 2 ? 1 : -1, limit = 1 + int(rng() % 150);
                    int plain = 0;
                    while (plain < limit && view.bar(x, y + dir * plain)) ++plain;
                    ASSERT_EQ(barRun(view, x, y, dir, limit), plain)
                        << s.width << "x" << s.height << (transposed ? " transposed" : "")
                        << (invert ? " inverted" : "") << ": " << x << "," << y << " dir " << dir << " limit "
                        << limit;
                }
            }
    }
}

} // namespace
