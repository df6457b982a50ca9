// Detection from text lines: the traces, the profile against a plain per-column model, the
// segments and pieces on hand-made profiles, the verdict, and whole pages of simple shapes.
#include <gtest/gtest.h>

#include <random>

#include "skew/detect_lines.h"
#include "tests/skew/pages.h"

using namespace ny;
using skew::Context;
using skew::Line;
using skew::LineList;
using skew::Profile;
using test::BitImage;

namespace {

struct Pair {
    int64_t dx, dy;
};

Pair detect(BitImage& image) {
    Context c = test::contextFor(image);
    skew::detectSkewFromLines(c);
    return {c.skewDx, c.skewDy};
}

// Horizontal bars of the given thickness, `fall` rows down per `run` pixels to the right.
BitImage barPage(int width, int height, int spacing, int run, int fall, bool paperIsOne = false) {
    BitImage image(width, height, paperIsOne);
    for (int base = spacing; base < height - spacing; base += spacing)
        for (int x = width / 20; x < width - width / 20; ++x) {
            const int y = base + (run ? x / run * fall : 0);
            for (int t = 0; t < 3; ++t)
                if (y + t < height) image.setInk(x, y + t);
        }
    return image;
}

Profile profileOf(std::vector<int32_t> values) {
    Profile p;
    p.P = std::move(values);
    p.D.assign(p.P.size(), 0);
    p.mark.assign(p.P.size(), skew::MarkNone);
    return p;
}

std::vector<int32_t> repeat(std::initializer_list<std::pair<int32_t, int>> parts) {
    std::vector<int32_t> v;
    for (auto [value, count] : parts) v.insert(v.end(), std::size_t(count), value);
    return v;
}

std::vector<Line> linesOf(std::vector<int32_t> values) {
    Profile p = profileOf(std::move(values));
    LineList lines(64);
    skew::measureProfile(p, lines);
    return lines.lines();
}

TEST(DetectLines, PagesOfSimpleShapes) {
    struct Case {
        const char* what;
        int width, height, run, fall;
        bool blank;
        Pair expected;
    } cases[] = {
        {"blank page", 1000, 800, 0, 0, true, {0, 3300}},
        {"level lines", 1000, 800, 0, 0, false, {0, 2200}},
        {"narrower than 16 pixels", 15, 300, 0, 0, false, {0, 3300}},
    };
    for (const Case& k : cases) {
        for (bool paperIsOne : {false, true}) {
            BitImage image = k.blank ? BitImage(k.width, k.height, paperIsOne)
                                     : barPage(k.width, k.height, 50, k.run, k.fall, paperIsOne);
            const Pair got = detect(image);
            EXPECT_EQ(got.dx, k.expected.dx) << k.what;
            EXPECT_EQ(got.dy, k.expected.dy) << k.what;
        }
    }
}

// Lines falling one row every 64 pixels over most of the width, on all three pass rows.
TEST(DetectLines, FallingLinesGiveTheirSlope) {
    for (int width : {1000, 3000, 12000}) { // 12,000 pixels is past what 1,024-entry arrays hold
        BitImage image = barPage(width, 1200, 40, 64, 1);
        const Pair got = detect(image);
        ASSERT_GT(got.dy, 0);
        EXPECT_NEAR(double(got.dx) / double(got.dy), -1.0 / 64, 0.1 / 64) << width;
        EXPECT_GT(got.dy, width / 2) << "the lines are measured over most of the page";
    }
}

// The fast profile (eight columns per load) against the plain look up every column.
TEST(DetectLines, ProfileMatchesThePlainLook) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        const int width = 64 + int(rng() % 900), height = 20 + int(rng() % 300);
        BitImage image = test::randomImage(rng, width, height, 0.002 + 0.01 * (round % 4), round & 1, false);
        Context c = test::contextFor(image);
        skew::PathTrace trace;
        trace.row0 = int32_t(rng() % uint32_t(height));
        const int32_t W = c.rowBytes / 2 - c.rowBytes / 32;
        skew::traceLeft(c, trace.row0, W, trace.left);
        skew::traceRight(c, trace.row0, W, trace.right);
        Profile fast;
        skew::buildProfile(c, trace, fast);

        std::vector<int32_t> plain;
        int32_t M = 0;
        for (const auto* half : {&trace.left, &trace.right})
            for (const auto& run : *half) M = std::max(M, run.offset);
        auto look = [&](const skew::PathRun& run, int32_t col) {
            const int64_t R = trace.row0 + run.offset, N = R - R / 16;
            for (int64_t j = 0; j < N; ++j)
                if (c.row(R - j)[col] != c.paperByte) return j >= 1 ? int32_t(j) + M - run.offset : 0;
            return -1;
        };
        for (auto run = trace.left.rbegin(); run != trace.left.rend(); ++run)
            for (int32_t col = run->column - run->length + 1; col <= run->column; ++col)
                plain.push_back(look(*run, col));
        for (const auto& run : trace.right)
            for (int32_t col = run.column; col < run.column + run.length; ++col)
                plain.push_back(look(run, col));
        ASSERT_EQ(fast.P, plain) << "round " << round;
        ASSERT_EQ(int32_t(plain.size()), 2 * W);
    }
}

// An ink block covering the 64 rows above and below the path in one byte column: the path goes
// straight through, the profile holds 0 there and that column closes the segment on its left.
TEST(DetectLines, InkBlockStopsTheSegment) {
    BitImage image(800, 400);
    const int row0 = 200, blocked = 60;                       // byte column right of the middle (50)
    for (int x = 0; x < 800; ++x) image.setInk(x, row0 - 30); // a level line above the path
    for (int y = row0 - 64; y <= row0 + 64; ++y)
        for (int x = 8 * blocked; x < 8 * blocked + 8; ++x) image.setInk(x, y);
    Context c = test::contextFor(image);
    skew::PathTrace trace;
    trace.row0 = row0;
    const int32_t W = c.rowBytes / 2 - c.rowBytes / 32;
    skew::traceLeft(c, row0, W, trace.left);
    skew::traceRight(c, row0, W, trace.right);
    ASSERT_EQ(trace.right.size(), 1u) << "no detour";
    EXPECT_EQ(trace.right[0].offset, 0);
    Profile p;
    skew::buildProfile(c, trace, p);
    const int32_t at = W + (blocked - c.rowBytes / 2);
    EXPECT_EQ(p.P[at], 0);
    EXPECT_EQ(p.P[at - 1], 30);
    const skew::Segment s = skew::findSegment(p, 0);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.S, 0);
    EXPECT_EQ(s.E, at + 1) << "the closing column is the segment's last";
    EXPECT_EQ(s.next, at + 1);
}

// The traces stay inside the page: with ink in every row of a column but row 0, the left trace
// may not detour to row 0, and no probe reaches below the last row (the sanitizer build would
// see a read past the pixels).
TEST(DetectLines, TracesStayInsideThePage) {
    BitImage image(256, 4);
    const int col = 15; // left of the middle byte (16)
    for (int y = 1; y < 4; ++y)
        for (int x = 8 * col; x < 8 * col + 8; ++x) image.setInk(x, y);
    Context c = test::contextFor(image);
    std::vector<skew::PathRun> runs;
    skew::traceLeft(c, 2, 15, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].offset, 0);
    EXPECT_EQ(runs[0].length, 15);
    // Paper below only in the last row: the trace may go there (k < down), never further.
    BitImage low(256, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 8 * col; x < 8 * col + 8; ++x) low.setInk(x, y);
    Context d = test::contextFor(low);
    skew::traceLeft(d, 2, 15, runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].offset, 1);
}

// Profiles written out: segment and piece rules, the quarter-length rule, and the ends of a line
// standing on columns that hold a height.
TEST(DetectLines, LinesFromProfiles) {
    struct Case {
        const char* what;
        std::vector<int32_t> profile;
        std::vector<std::pair<int64_t, int64_t>> lines;
    } cases[] = {
        {"line of exactly a quarter of its segment is not recorded, the next piece is",
         repeat({{5, 11}, {20, 29}}),
         {{8 * 28, 0}}},
        {"one column longer and it is", repeat({{5, 12}, {20, 28}}), {{8 * 11, 0}, {8 * 27, 0}}},
        {"short segment", repeat({{5, 15}}), {}},
        {"pieces within 6 rows link across a gap", repeat({{10, 20}, {-1, 5}, {14, 20}}), {{8 * 44, -4}}},
        {"trimming stops before a column without ink above",
         repeat({{4, 1}, {2, 1}, {-1, 1}, {3, 30}, {1, 30}}),
         {{8 * 61, 1}}},
        {"a line does not end on the segment's closing column",
         repeat({{4, 30}, {3, 30}, {0, 1}}),
         {{8 * 59, 1}}},
        {"ramps at the ends are trimmed, three columns at most",
         repeat({{12, 1}, {10, 1}, {8, 1}, {6, 1}, {4, 40}, {3, 1}, {4, 1}}),
         {{8 * 41, 3}}},
    };
    for (const Case& k : cases) {
        const std::vector<Line> lines = linesOf(k.profile);
        ASSERT_EQ(lines.size(), k.lines.size()) << k.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].dx, k.lines[i].first) << k.what;
            EXPECT_EQ(lines[i].dy, k.lines[i].second) << k.what;
        }
    }
}

TEST(DetectLines, LineListStopsWhenFull) {
    Profile p = profileOf(repeat({{5, 20}, {0, 1}, {7, 20}, {0, 1}, {8, 20}, {0, 1}, {9, 20}}));
    LineList lines(2);
    skew::measureProfile(p, lines);
    EXPECT_EQ(lines.lines().size(), 2u);
    BitImage image = barPage(2000, 1500, 30, 50, 1);
    Context c = test::contextFor(image);
    skew::detectSkewFromLines(c, 3);
    EXPECT_LT(c.skewDx, 0);
}

TEST(DetectLines, Verdict) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        Pair expected;
    } cases[] = {
        {"no lines", {}, {0, 3300}},
        {"equal rising and falling", {{100, 2}, {100, -2}}, {0, 3300}},
        {"mostly level", {{300, 0}, {100, 2}, {100, -2}}, {0, 2200}},
        {"falling wins", {{200, 3}, {100, -2}, {100, 0}}, {-3, 200}},
        {"rising wins", {{200, -3}, {150, 2}}, {3, 200}},
        // Slopes 16 dx / dy: 800, 800, 800, 160, 1600; median 800, mean deviation 288: the short
        // steep line goes, the long shallow one stays.
        {"outlier dropped only when also short",
         {{400, 8}, {400, 8}, {400, 8}, {100, 10}, {1000, 10}},
         {-34, 2200}},
    };
    for (Case& k : cases) {
        int64_t dx = 0, dy = 0;
        skew::chooseDirection(k.lines, dx, dy);
        if (dx != 0) {
            skew::dropOutliers(k.lines);
            skew::sumLines(k.lines, dx, dy);
        }
        EXPECT_EQ(dx, k.expected.dx) << k.what;
        EXPECT_EQ(dy, k.expected.dy) << k.what;
    }
}

} // namespace
