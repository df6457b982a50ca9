// The rectangles of an object: its segments gathered into as few blocks as the merge rule allows.
//
// Segments are added one at a time. A new rectangle that lies right above or below one already
// there and overlaps it horizontally is cut against it into a left piece, a middle piece (the
// columns both share, over the rows of both) and a right piece (left and right pieces keep the
// rows of whichever of the two reaches there); the pieces are added in turn in the same way. So
// the rectangles cover exactly the pixels of the segments, and no two of them are vertically
// adjacent and overlapping: a straight rule becomes one rectangle, a slanted one a staircase.
//
// The neighbour a new rectangle is cut against is the first one in list order that lies right
// above or below it. Scanning the whole list for it made a dense object of n segments cost n^2
// (a fuzzed 243 x 236 image took 1.5 s, a dark photo on a page minutes), so buildRectangles
// keeps an index of the rectangles by first row and by last row: only the two rows that can hold
// the neighbour are looked at. New rectangles always go to the head of the list, so the first in
// list order is the latest to join it, the one with the largest `order`.
//
// The rectangles of one object never share a pixel, so those that start (or end) on one row lie
// side by side, ordered alike by x0 and by x1, and the ones that overlap a given column range are
// consecutive in that order. Each row of the index is a search tree by x0 (a treap, its links
// inside the rectangles, priorities from a hash of `order`): a lookup visits the tree's depth and
// the overlapping rectangles only, instead of every rectangle of the row, which in a noisy object
// of many small pieces per row had made each lookup as long as the row.
#include <algorithm>
#include <vector>

#include "line/detect.h"

namespace ny::line {
namespace {

Rectangle* makeRectangle(Context& cx, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
    Rectangle* r = cx.take(cx.rectangles);
    *r = Rectangle{static_cast<std::uint16_t>(x0),
                   static_cast<std::uint16_t>(x1),
                   static_cast<std::uint16_t>(y0),
                   static_cast<std::uint16_t>(y1),
                   nullptr,
                   nullptr};
    return r;
}

bool overlaps(const Rectangle& r, const Rectangle& s) {
    return r.x0 <= s.x1 && r.x1 >= s.x0;
}

// A search tree of rectangles by (x0, order), linked through the fields Left and Right.
template <Rectangle* Rectangle::*Left, Rectangle* Rectangle::*Right>
struct RowTree {
    static std::uint32_t priority(const Rectangle* r) {
        std::uint32_t h = r->order * 0x9E3779B1u;
        h ^= h >> 15;
        h *= 0x85EBCA77u;
        return h ^ (h >> 13);
    }
    static bool before(const Rectangle* a, const Rectangle* b) {
        return a->x0 < b->x0 || (a->x0 == b->x0 && a->order < b->order);
    }
    // The tree t as the rectangles before `key` and the others.
    static void split(Rectangle* t, const Rectangle* key, Rectangle*& low, Rectangle*& high) {
        if (!t) {
            low = high = nullptr;
        } else if (before(t, key)) {
            split(t->*Right, key, t->*Right, high);
            low = t;
        } else {
            split(t->*Left, key, low, t->*Left);
            high = t;
        }
    }
    // Every rectangle of a before every one of b.
    static Rectangle* join(Rectangle* a, Rectangle* b) {
        if (!a) return b;
        if (!b) return a;
        if (priority(a) > priority(b)) {
            a->*Right = join(a->*Right, b);
            return a;
        }
        b->*Left = join(a, b->*Left);
        return b;
    }
    static void insert(Rectangle*& root, Rectangle* r) {
        const std::uint32_t p = priority(r);
        Rectangle** at = &root;
        while (*at && priority(*at) > p) at = before(r, *at) ? &((*at)->*Left) : &((*at)->*Right);
        split(*at, r, r->*Left, r->*Right);
        *at = r;
    }
    static void remove(Rectangle*& root, Rectangle* r) {
        Rectangle** at = &root;
        while (*at != r) at = before(r, *at) ? &((*at)->*Left) : &((*at)->*Right);
        *at = join(r->*Left, r->*Right);
    }
    // Keeps in `best` the latest of the tree's rectangles that overlap r.
    static void latestOverlapping(Rectangle* t, const Rectangle& r, Rectangle*& best) {
        while (t) {
            if (t->x1 < r.x0) {
                t = t->*Right;
            } else if (t->x0 > r.x1) {
                t = t->*Left;
            } else {
                if (!best || t->order > best->order) best = t;
                latestOverlapping(t->*Left, r, best);
                t = t->*Right;
            }
        }
    }
};

using TopTree = RowTree<&Rectangle::topLeft, &Rectangle::topRight>;
using BottomTree = RowTree<&Rectangle::bottomLeft, &Rectangle::bottomRight>;

} // namespace

// The rectangles of one object by first row and by last row.
struct RectangleIndex {
    unsigned first = 0;
    std::vector<Rectangle*> byTop, byBottom; // tree roots
    std::uint32_t joined = 0;

    void reset(unsigned firstRow, unsigned rows) {
        first = firstRow;
        byTop.assign(rows, nullptr);
        byBottom.assign(rows, nullptr);
        joined = 0;
    }
    void insert(Rectangle* r) {
        r->order = ++joined;
        TopTree::insert(byTop[r->y0 - first], r);
        BottomTree::insert(byBottom[r->y1 - first], r);
    }
    void remove(Rectangle* r) {
        TopTree::remove(byTop[r->y0 - first], r);
        BottomTree::remove(byBottom[r->y1 - first], r);
    }
    // The latest rectangle that starts on the row below r or ends on the row above it and
    // overlaps it.
    Rectangle* neighbour(const Rectangle& r) const {
        Rectangle* best = nullptr;
        if (unsigned below = r.y1 + 1u - first; below < byTop.size())
            TopTree::latestOverlapping(byTop[below], r, best);
        if (r.y0 > first) BottomTree::latestOverlapping(byBottom[r.y0 - 1u - first], r, best);
        return best;
    }
};

void addRectangle(Context& cx, LineObject& object, Rectangle* r, RectangleIndex* index) {
    // Rectangles still to add, taken in the order of the recursive rule (left piece with all that
    // follows from it, then the middle piece, then the right piece); linked through `next`.
    Rectangle* pending = nullptr;
    for (;;) {
        Rectangle* s;
        if (index) {
            s = index->neighbour(*r);
        } else {
            s = object.rectangles;
            while (s && !((s->y0 == r->y1 + 1 || r->y0 == s->y1 + 1) && overlaps(*r, *s))) s = s->next;
        }
        if (!s) {
            r->prev = nullptr;
            r->next = object.rectangles;
            if (object.rectangles) object.rectangles->prev = r;
            object.rectangles = r;
            if (index) index->insert(r);
        } else {
            if (s->prev)
                s->prev->next = s->next;
            else
                object.rectangles = s->next;
            if (s->next) s->next->prev = s->prev;
            if (index) index->remove(s);
            Rectangle* left = nullptr;
            if (s->x0 < r->x0)
                left = makeRectangle(cx, s->x0, r->x0 - 1, s->y0, s->y1);
            else if (r->x0 < s->x0)
                left = makeRectangle(cx, r->x0, s->x0 - 1, r->y0, r->y1);
            Rectangle* middle = makeRectangle(cx, std::max(r->x0, s->x0), std::min(r->x1, s->x1),
                                              std::min(r->y0, s->y0), std::max(r->y1, s->y1));
            Rectangle* right = nullptr;
            if (r->x1 > s->x1)
                right = makeRectangle(cx, s->x1 + 1, r->x1, r->y0, r->y1);
            else if (r->x1 < s->x1)
                right = makeRectangle(cx, r->x1 + 1, s->x1, s->y0, s->y1);
            cx.rectangles.give(r);
            cx.rectangles.give(s);
            if (right) right->next = pending, pending = right;
            middle->next = pending, pending = middle;
            if (left) left->next = pending, pending = left;
        }
        if (!pending) return;
        r = pending;
        pending = r->next;
    }
}

void buildRectangles(Context& cx, LineObject* objects, RectanglesFor which, std::uint16_t minLength,
                     float ratio) {
    RectangleIndex index;
    for (LineObject* o = objects; o; o = o->next) {
        while (Rectangle* r = o->rectangles) {
            o->rectangles = r->next;
            cx.rectangles.give(r);
        }
        if (!o->segments) continue;
        if (which == RectanglesFor::Erased && !erasedByTest(*o, minLength, ratio)) continue;
        unsigned top = o->segments->row, bottom = top;
        for (Segment* s = o->segments; s; s = s->next)
            top = std::min<unsigned>(top, s->row), bottom = std::max<unsigned>(bottom, s->row);
        index.reset(top, bottom - top + 2);
        for (Segment* s = o->segments; s; s = s->next)
            addRectangle(cx, *o, makeRectangle(cx, s->start, s->end, s->row, s->row), &index);
    }
}

} // namespace ny::line
