// The detection stages on their own: groupRuns against a plain connected-components model,
// addRectangle's invariants, the crossing marks and the erasure against their plain pairwise and
// one-by-one forms, and keepRange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "line/detect.h"
#include "tests/line/line_support.h"
#include "tests/support/images.h"

namespace {

using namespace ny::line;
using namespace ny::line::test;
using ny::test::BitImage;

using GroupRuns = WithContext;
using Rectangles = WithContext;
using MarkCrossings = WithContext;
using RemoveObjects = WithContext;
using EdgeRows = WithContext;
using KeepRange = WithContext;

using Seg = std::tuple<int, int, int>; // row, start, end (inclusive)

struct ObjectView {
    int x0, x1, y0, y1;
    std::set<Seg> segments;
    bool operator<(const ObjectView& o) const {
        return std::tie(y0, x0, segments) < std::tie(o.y0, o.x0, o.segments);
    }
    bool operator==(const ObjectView& o) const {
        return std::tie(x0, x1, y0, y1, segments) == std::tie(o.x0, o.x1, o.y0, o.y1, o.segments);
    }
};

std::vector<ObjectView> viewsOf(LineObject* objects) {
    std::vector<ObjectView> views;
    for (LineObject* o = objects; o; o = o->next) {
        ObjectView v{o->x0, o->x1, o->y0, o->y1, {}};
        EXPECT_EQ(o->length, o->x1 - o->x0 + 1);
        EXPECT_EQ(o->thickness, o->y1 - o->y0 + 1);
        for (Segment* s = o->segments; s; s = s->next) v.segments.insert({s->row, s->start, s->end});
        views.push_back(v);
    }
    std::sort(views.begin(), views.end());
    return views;
}

// The plain model: every run of the image whose length lies strictly between the bounds, joined
// with the runs of the row before that it overlaps or meets at a corner.
std::vector<ObjectView> modelObjects(const BitImage& image, int minRun, int maxRun) {
    std::vector<Seg> runs;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width;) {
            if (!image.ink(x, y)) {
                ++x;
                continue;
            }
            int e = x;
            while (e < image.width && image.ink(e, y)) ++e;
            if (e - x > minRun && e - x < maxRun) runs.push_back({y, x, e - 1});
            x = e;
        }
    std::vector<std::size_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto [ri, si, ei] = runs[i];
            const auto [rj, sj, ej] = runs[j];
            if (rj == ri - 1 && sj <= ei + 1 && ej + 1 >= si) parent[find(j)] = find(i);
        }
    std::map<std::size_t, ObjectView> byRoot;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto [r, s, e] = runs[i];
        auto [it, fresh] = byRoot.try_emplace(find(i), ObjectView{s, e, r, r, {}});
        ObjectView& v = it->second;
        v.x0 = std::min(v.x0, s), v.x1 = std::max(v.x1, e), v.y0 = std::min(v.y0, r),
        v.y1 = std::max(v.y1, r);
        v.segments.insert(runs[i]);
    }
    std::vector<ObjectView> views;
    for (auto& [root, v] : byRoot) views.push_back(v);
    std::sort(views.begin(), views.end());
    return views;
}

TEST_F(GroupRuns, DocumentedCases) {
    struct Case {
        const char* what;
        std::vector<std::string> art;
        int minRun, maxRun;
        std::size_t objects;
    } cases[] = {
        {"diagonal touch joins", {"###.......", "...###...."}, 2, 300, 1},
        {"one-pixel gap separates", {"###.......", "....###..."}, 2, 300, 2},
        {"a run joining two objects merges them", {"###..###..", ".#######.."}, 2, 300, 1},
        {"a merge reaches back to older rows", {"###...###.", "###...###.", "#########."}, 2, 300, 1},
        {"runs at the bounds are no candidates",
         {"###.####.#####", "..............", "##############"},
         3,
         5,
         1},
        {"other runs neither join nor separate", {"###.......", "##########", "###......."}, 2, 5, 2},
    };
    for (const Case& c : cases) {
        const BitImage image = BitImage::fromArt(c.art);
        const auto got = viewsOf(groupRuns(cx, rowLists(cx, image), c.minRun, c.maxRun));
        EXPECT_EQ(got.size(), c.objects) << c.what;
        EXPECT_EQ(got, modelObjects(image, c.minRun, c.maxRun)) << c.what;
    }
    // With the fragment pass's bounds: 32 and 300 are out, 33 and 299 in.
    BitImage image(700, 8);
    for (int x = 0; x < 32; ++x) image.setInk(x, 0);
    for (int x = 0; x < 33; ++x) image.setInk(x, 2);
    for (int x = 0; x < 299; ++x) image.setInk(x, 4);
    for (int x = 0; x < 300; ++x) image.setInk(x, 6);
    const auto got = viewsOf(groupRuns(cx, rowLists(cx, image), 32, kFragmentMaxRun));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].y0, 2);
    EXPECT_EQ(got[1].y0, 4);
}

TEST_F(GroupRuns, MatchesComponentModelOnRandomImages) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 60; ++trial) {
        // Rows of random runs of mixed lengths, so that candidates and other runs interleave.
        const int width = 50 + int(rng() % 300), height = 2 + int(rng() % 40);
        BitImage image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = int(rng() % 5); x < width; x += 1 + int(rng() % 6)) {
                const int len = 1 + int(rng() % (trial % 2 ? 12 : 40));
                for (int k = 0; k < len && x < width; ++k, ++x) image.setInk(x, y);
            }
        const int minRun = 2 + trial % 5, maxRun = minRun + 3 + trial % 20;
        const auto lists = rowLists(cx, image, trial % 3 == 0);
        EXPECT_EQ(viewsOf(groupRuns(cx, lists, minRun, maxRun)), modelObjects(image, minRun, maxRun))
            << "trial " << trial;
    }
}

// After any sequence of additions the rectangles cover exactly the pixels added, do not overlap,
// and no two are vertically adjacent while overlapping horizontally.
TEST_F(Rectangles, CoverTheSegmentsWithoutAdjacentPairs) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        LineObject object{};
        std::set<std::pair<int, int>> pixels;
        const int count = 1 + int(rng() % 25);
        for (int i = 0; i < count; ++i) {
            const int row = int(rng() % 8), start = int(rng() % 30), end = start + int(rng() % 15);
            for (int x = start; x <= end; ++x) pixels.insert({x, row});
            Rectangle* r = cx.take(cx.rectangles);
            *r = Rectangle{std::uint16_t(start),
                           std::uint16_t(end),
                           std::uint16_t(row),
                           std::uint16_t(row),
                           nullptr,
                           nullptr};
            addRectangle(cx, object, r);
        }
        std::multiset<std::pair<int, int>> covered;
        std::vector<Rectangle*> all;
        for (Rectangle* r = object.rectangles; r; r = r->next) {
            if (r->next) {
                ASSERT_EQ(r->next->prev, r);
            }
            all.push_back(r);
            for (int y = r->y0; y <= r->y1; ++y)
                for (int x = r->x0; x <= r->x1; ++x) covered.insert({x, y});
        }
        // Overlapping segments were added, so a pixel may come twice; the union is what counts.
        const std::set<std::pair<int, int>> union_(covered.begin(), covered.end());
        EXPECT_EQ(union_, pixels) << "trial " << trial;
        for (Rectangle* a : all)
            for (Rectangle* b : all) {
                if (a == b) continue;
                const bool adjacent = b->y0 == a->y1 + 1 || a->y0 == b->y1 + 1;
                const bool overlapping = a->x0 <= b->x1 && a->x1 >= b->x0;
                EXPECT_FALSE(adjacent && overlapping) << "trial " << trial;
            }
    }
    // buildRectangles looks neighbours up in its row index: the same rectangles, in the same list
    // order, as the plain scan of the whole list gives, for dense objects and for the objects that
    // groupRuns finds in noise (many small pieces per row, in the order grouping leaves them).
    auto samePlainAndIndexed = [&](LineObject* objects, const std::string& what) {
        std::vector<LineObject> plain;
        for (LineObject* o = objects; o; o = o->next) {
            plain.emplace_back();
            for (Segment* g = o->segments; g; g = g->next) {
                Rectangle* r = cx.take(cx.rectangles);
                *r = Rectangle{g->start, g->end, g->row, g->row, nullptr, nullptr};
                addRectangle(cx, plain.back(), r);
            }
        }
        buildRectangles(cx, objects);
        std::size_t k = 0;
        for (LineObject* o = objects; o; o = o->next, ++k) {
            std::vector<std::tuple<int, int, int, int>> a, b;
            for (Rectangle* r = o->rectangles; r; r = r->next) a.emplace_back(r->x0, r->x1, r->y0, r->y1);
            for (Rectangle* r = plain[k].rectangles; r; r = r->next)
                b.emplace_back(r->x0, r->x1, r->y0, r->y1);
            ASSERT_EQ(a, b) << what << ", object " << k;
        }
    };
    for (int trial = 0; trial < 40; ++trial) {
        LineObject indexed{};
        indexed.next = nullptr;
        const int rows = 1 + int(rng() % 40), first = int(rng() % 3);
        for (int row = first; row < first + rows; ++row)
            for (int x = int(rng() % 6); x < 200; x += 2 + int(rng() % 12)) {
                const int end = x + int(rng() % 8);
                addSegment(cx, indexed, std::uint16_t(x), std::uint16_t(end), std::uint16_t(row));
                x = end;
            }
        samePlainAndIndexed(&indexed, "dense trial " + std::to_string(trial));
    }
    for (int trial = 0; trial < 12; ++trial) {
        const double p = 0.3 + 0.05 * trial;
        const auto image = ny::test::randomImage(rng, 60 + 10 * trial, 50 + 5 * trial, p, false, false);
        samePlainAndIndexed(groupRuns(cx, rowLists(cx, image), trial % 3, 300),
                            "noise trial " + std::to_string(trial));
    }
    // A straight rule of three rows becomes one rectangle.
    LineObject rule{};
    for (int row : {5, 6, 7}) {
        Rectangle* r = cx.take(cx.rectangles);
        *r = Rectangle{10, 500, std::uint16_t(row), std::uint16_t(row), nullptr, nullptr};
        addRectangle(cx, rule, r);
    }
    ASSERT_NE(rule.rectangles, nullptr);
    EXPECT_EQ(rule.rectangles->next, nullptr);
    EXPECT_EQ(std::tie(rule.rectangles->x0, rule.rectangles->x1, rule.rectangles->y0, rule.rectangles->y1),
              std::make_tuple(10, 500, 5, 7));
}

// An object of exactly the long length is marked long only when an elongated vertical object
// contains its rows; crossing pieces are marked as crossings, both of them.
TEST_F(MarkCrossings, LongAndCrossingMarks) {
    auto object = [](int x0, int x1, int y0, int y1) {
        LineObject o{};
        o.x0 = std::uint16_t(x0), o.x1 = std::uint16_t(x1), o.y0 = std::uint16_t(y0),
        o.y1 = std::uint16_t(y1);
        o.length = std::uint16_t(x1 - x0 + 1), o.thickness = std::uint16_t(y1 - y0 + 1);
        return o;
    };
    // Horizontal objects: x = image columns, y = image rows. Vertical ones: x = rows, y = columns.
    LineObject exactlyLong = object(0, 79, 50, 51);  // 80 long, rows 50-51, columns 0-79
    LineObject crossing = object(200, 259, 60, 61);  // 60 x 2 at columns 200-259
    LineObject outside = object(200, 259, 300, 301); // below the vertical object's rows
    exactlyLong.next = &crossing, crossing.next = &outside;
    LineObject alone = object(0, 79, 50, 51);
    markCrossings(cx, &alone, nullptr, 80, 1.0f);
    EXPECT_EQ(alone.mark, kNoMark) << "no vertical object: no mark";

    LineObject vertical = object(40, 109, 228, 230); // rows 40-109, columns 228-230: 70 x 3
    markCrossings(cx, &exactlyLong, &vertical, 80, 1.0f);
    EXPECT_EQ(exactlyLong.mark, kLong);
    EXPECT_EQ(crossing.mark, kCrossing);
    EXPECT_EQ(vertical.mark, kCrossing);
    EXPECT_EQ(outside.mark, kNoMark);
    EXPECT_FALSE(erasedByTest(exactlyLong, 80, 1.0f)) << "marked long, but not longer than the minimum";
    EXPECT_TRUE(erasedByTest(crossing, 80, 1.0f));
    EXPECT_TRUE(erasedByTest(vertical, 80, 1.0f));
}

// The marks as the plain form gives them: every elongated vertical object against every
// horizontal one, in list order.
void pairwiseCrossings(LineObject* horizontal, LineObject* vertical, std::uint16_t longLength, float ratio) {
    for (LineObject* v = vertical; v; v = v->next) {
        if (v->length >= longLength) v->mark = kLong;
        if (!ratioAbove(*v, ratio)) continue;
        for (LineObject* h = horizontal; h; h = h->next) {
            if (h->y0 < v->x0 || h->y1 > v->x1) continue;
            if (h->length >= longLength) h->mark = kLong;
            if (h->length < kFragmentMaxRun && ratioAbove(*h, ratio) && h->x0 <= v->y1 && h->x1 >= v->y0)
                h->mark = v->mark = kCrossing;
        }
    }
}

// Random objects of both directions, some spanning much of the image (so that several vertical
// objects contain the rows of one horizontal object and the last of them decides), with ratios
// and long lengths at and around the objects' own, NaN and the infinities among them, and marks
// already set.
TEST_F(MarkCrossings, SameMarksAsEveryPair) {
    std::mt19937 rng(4242);
    const float inf = std::numeric_limits<float>::infinity();
    const float ratios[] = {-inf, 0.0f, 0.5f, 1.0f, 2.0f, 10.0f, inf, std::nanf("")};
    for (int trial = 0; trial < 400; ++trial) {
        const int width = 1 + int(rng() % (trial % 4 == 0 ? 700 : 120));
        const int height = 1 + int(rng() % (trial % 4 == 1 ? 700 : 120));
        auto make = [&](std::vector<LineObject>& out, int count, int across, int along) {
            out.resize(std::size_t(count));
            for (LineObject& o : out) {
                // x: positions along the object's own lists, y: the lists it lies on.
                const int big = int(rng() % 4) == 0;
                const int len = 1 + int(rng() % std::uint32_t(big ? along : std::max(1, along / 8)));
                const int thick = 1 + int(rng() % std::uint32_t(big ? across : std::max(1, across / 10)));
                const int x0 = int(rng() % std::uint32_t(along)), y0 = int(rng() % std::uint32_t(across));
                o = LineObject{};
                o.x0 = std::uint16_t(x0), o.x1 = std::uint16_t(std::min(along - 1, x0 + len - 1));
                o.y0 = std::uint16_t(y0), o.y1 = std::uint16_t(std::min(across - 1, y0 + thick - 1));
                o.length = std::uint16_t(o.x1 - o.x0 + 1), o.thickness = std::uint16_t(o.y1 - o.y0 + 1);
                o.mark = std::uint16_t(rng() % 5 == 0 ? rng() % 3 : kNoMark);
            }
            for (std::size_t i = 0; i + 1 < out.size(); ++i) out[i].next = &out[i + 1];
        };
        std::vector<LineObject> h, v;
        make(h, int(rng() % 60), height, width);
        make(v, int(rng() % 60), width, height);
        const float ratio = ratios[rng() % 8];
        const std::uint16_t longLength = std::uint16_t(trial % 3 == 0 ? rng() % 8 : rng() % 400);
        std::vector<LineObject> hPlain = h, vPlain = v;
        for (std::size_t i = 0; i + 1 < hPlain.size(); ++i) hPlain[i].next = &hPlain[i + 1];
        for (std::size_t i = 0; i + 1 < vPlain.size(); ++i) vPlain[i].next = &vPlain[i + 1];
        markCrossings(cx, h.empty() ? nullptr : h.data(), v.empty() ? nullptr : v.data(), longLength, ratio);
        pairwiseCrossings(hPlain.empty() ? nullptr : hPlain.data(), vPlain.empty() ? nullptr : vPlain.data(),
                          longLength, ratio);
        for (std::size_t i = 0; i < h.size(); ++i)
            ASSERT_EQ(h[i].mark, hPlain[i].mark) << trial << " h " << i;
        for (std::size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(v[i].mark, vPlain[i].mark) << trial << " v " << i;
    }
}

// The pixels (row, x) that an object's segments cover.
std::set<std::pair<int, int>> coveredBy(const LineObject& o) {
    std::set<std::pair<int, int>> pixels;
    for (Segment* s = o.segments; s; s = s->next)
        for (int x = s->start; x <= s->end; ++x) pixels.insert({s->row, x});
    return pixels;
}

// Edge rows come from the segments: the same pixels as the rows right above and below every
// rectangle of the object (the plain form, built here), for the objects that groupRuns finds in
// noise and in bars; unmarked objects get none.
TEST_F(EdgeRows, SamePixelsAsTheRowsBesideTheRectangles) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 16; ++trial) {
        auto image =
            ny::test::randomImage(rng, 40 + 9 * trial, 30 + 4 * trial, 0.25 + 0.04 * trial, false, false);
        for (int y = 2; y < image.height; y += 7) // a few thick bars with ragged ends
            for (int x = int(rng() % 10); x < image.width - int(rng() % 10); ++x)
                for (int t = 0; t < 1 + y % 3; ++t)
                    if (y + t < image.height) image.setInk(x, y + t);
        const ListArray rows = rowLists(cx, image);
        LineObject* objects = groupRuns(cx, rows, trial % 3, 300);
        LineObject* plain = groupRuns(cx, rows, trial % 3, 300);
        for (LineObject *o = objects, *p = plain; o; o = o->next, p = p->next)
            o->mark = p->mark = std::uint16_t(rng() % 3);
        addEdgeRows(cx, objects);
        buildRectangles(cx, plain);
        for (LineObject* p = plain; p; p = p->next)
            if (p->mark != kNoMark)
                for (Rectangle* r = p->rectangles; r; r = r->next) {
                    addSegment(cx, *p, r->x0, r->x1, std::uint16_t(r->y0 - 1));
                    addSegment(cx, *p, r->x0, r->x1, std::uint16_t(r->y1 + 1));
                }
        int k = 0;
        for (LineObject *o = objects, *p = plain; o; o = o->next, p = p->next, ++k)
            ASSERT_EQ(coveredBy(*o), coveredBy(*p)) << "trial " << trial << ", object " << k;
    }
}

// The runs of a list, read through its markers up to the terminators.
std::vector<RunWord> runsOf(ListHead list, std::uint32_t len) {
    std::vector<RunWord> runs;
    RunWord* cursor = valuesOf(list);
    for (;;) {
        const RunWord start = readNext(cursor), end = readNext(cursor);
        if (start >= len) return runs;
        runs.push_back(start), runs.push_back(end);
    }
}

// Erasing objects cuts each row once for all its segments: the runs left are those of cutting the
// segments one by one, for random rows (flat and chained), segments that
// overlap, touch, repeat, and lie on edge rows outside the array.
TEST_F(RemoveObjects, SameRunsAsCuttingSegmentsOneByOne) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 60; ++trial) {
        const auto image = ny::test::randomImage(rng, 1 + int(rng() % 200), 1 + int(rng() % 30),
                                                 0.2 + 0.1 * (trial % 7), false, false);
        const bool chained = trial % 2;
        ListArray lists = rowLists(cx, image, chained), plain = rowLists(cx, image, chained);
        const std::uint32_t len = lists.length;
        std::vector<LineObject> objects(1 + rng() % 8);
        for (LineObject& o : objects) {
            o = LineObject{};
            o.x0 = 0, o.x1 = std::uint16_t(len - 1), o.length = std::uint16_t(len), o.thickness = 1;
            o.mark = rng() % 3 ? kCrossing : kNoMark; // the others are not erased
            for (int k = int(rng() % 40); k > 0; --k) {
                const auto row = std::uint16_t(rng() % 8 == 0 ? 65535 : rng() % (lists.count + 1));
                const auto start = std::uint16_t(rng() % len);
                const auto end = std::uint16_t(std::min<std::uint32_t>(len - 1, start + rng() % 12));
                addSegment(cx, o, start, end, row);
            }
        }
        for (std::size_t i = 0; i + 1 < objects.size(); ++i) objects[i].next = &objects[i + 1];
        const float ratio = std::numeric_limits<float>::infinity(); // only the marks erase
        std::uint32_t expected = 0;
        for (LineObject& o : objects) {
            if (!erasedByTest(o, 0, ratio)) continue;
            ++expected;
            for (Segment* s = o.segments; s; s = s->next)
                if (s->row < plain.count) cutRun(cx, &plain.lists[s->row], len, s->start, s->end + 1u);
        }
        EXPECT_EQ(removeObjects(cx, lists, objects.data(), 0, ratio), expected);
        for (std::uint32_t r = 0; r < lists.count; ++r)
            ASSERT_EQ(runsOf(lists.lists[r], len), runsOf(plain.lists[r], len)) << trial << " row " << r;
    }
}

TEST_F(KeepRange, Table) {
    struct Case {
        int a, b;
        std::set<Seg> left;
    } cases[] = {
        {12, 15, {{7, 10, 11}, {7, 16, 20}}},
        {10, 19, {{7, 20, 20}}},
        {5, 25, {}},
        {21, 30, {{7, 10, 20}}},
        {20, 30, {{7, 10, 19}}},
        {0, 10, {{7, 11, 20}}},
        {10, 20, {}},
    };
    for (const Case& c : cases) {
        LineObject o{};
        addSegment(cx, o, 10, 20, 7);
        addSegment(cx, o, 0, 30, 8); // another row: never touched
        keepRange(cx, o, 7, std::uint16_t(c.a), std::uint16_t(c.b));
        std::set<Seg> left;
        for (Segment* s = o.segments; s; s = s->next)
            if (s->row == 7)
                left.insert({s->row, s->start, s->end});
            else
                EXPECT_EQ(std::tie(s->start, s->end), std::make_tuple(0, 30));
        EXPECT_EQ(left, c.left) << "keep [" << c.a << ", " << c.b << "]";
    }
}

} // namespace
