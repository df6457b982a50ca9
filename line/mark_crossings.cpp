// Crossing marks of the fragment pass.
//
// A short horizontal piece of a form grid is hard to tell from a letter stroke by its own shape.
// What gives it away is a vertical line through it: a horizontal object lying within the rows of
// an elongated vertical object, shorter than 300 pixels, elongated itself and overlapping the
// vertical object's columns, is marked as a crossing together with the vertical object, and both
// are erased whatever their length. Objects at least as long as the long length are marked long.
// A vertical object's x0 ... x1 are image rows and its y0 ... y1 image columns.
//
// The marks are those of taking every vertical object in list order and, for each, every
// horizontal object within its rows: such a horizontal object is marked long if it is long, then
// as a crossing if it also crosses. So a long horizontal object ends as a crossing exactly when
// the last elongated vertical object (in list order) that contains its rows crosses it, and as
// long when that one does not; a shorter one is a crossing when any does.
//
// Comparing every pair made many small objects in a noisy image cost quadratic time. Instead the
// rows are swept from the top: an elongated vertical object is active from its first row to its
// last, and while active it sits in the list of each of its columns. A horizontal object is taken
// at its first row; the vertical objects that cross it are the active ones in its columns that
// reach down to its last row. The last vertical object that contains its rows comes from a
// Fenwick tree of the objects begun so far, by last row, keeping the latest list position. The
// cost follows the columns of the horizontal objects and the crossings, not the pairs.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// One column of an active vertical object: links of the column's list (node indices).
struct ColumnNode {
    std::uint32_t object; // position among the elongated vertical objects
    std::uint32_t prev, next;
};

// Counting sort: order[first[k] ... first[k + 1] - 1] are the items of key k, in input order.
template <class Key>
void sortByKey(Context& cx, std::uint32_t items, std::uint32_t keys, Key key, std::uint32_t*& first,
               std::uint32_t*& order) {
    first = cx.allocArray<std::uint32_t>(std::size_t{keys} + 1);
    std::fill(first, first + keys + 1, 0u);
    for (std::uint32_t i = 0; i < items; ++i) ++first[key(i) + 1];
    for (std::uint32_t k = 0; k < keys; ++k) first[k + 1] += first[k];
    order = cx.allocArray<std::uint32_t>(std::max(items, 1u));
    std::uint32_t* fill = cx.allocArray<std::uint32_t>(keys);
    std::copy(first, first + keys, fill);
    for (std::uint32_t i = 0; i < items; ++i) order[fill[key(i)]++] = i;
}

} // namespace

void markCrossings(Context& cx, LineObject* horizontal, LineObject* vertical, std::uint16_t longLength,
                   float ratio) {
    std::uint32_t nv = 0, nh = 0, rows = 0, columns = 0, nodes = 0;
    for (LineObject* v = vertical; v; v = v->next) {
        if (v->length >= longLength) v->mark = kLong;
        if (!ratioAbove(*v, ratio)) continue;
        ++nv;
        rows = std::max<std::uint32_t>(rows, v->x1 + 1u);
        columns = std::max<std::uint32_t>(columns, v->y1 + 1u);
        nodes += v->y1 - v->y0 + 1u;
    }
    if (nv == 0) return;
    for (LineObject* h = horizontal; h; h = h->next) {
        ++nh;
        rows = std::max<std::uint32_t>(rows, h->y1 + 1u);
    }
    if (nh == 0) return;

    LineObject** vs = cx.allocArray<LineObject*>(nv);
    std::uint32_t* nodeBase = cx.allocArray<std::uint32_t>(nv);
    nv = nodes = 0;
    for (LineObject* v = vertical; v; v = v->next)
        if (ratioAbove(*v, ratio)) {
            nodeBase[nv] = nodes;
            nodes += v->y1 - v->y0 + 1u;
            vs[nv++] = v;
        }
    LineObject** hs = cx.allocArray<LineObject*>(nh);
    nh = 0;
    for (LineObject* h = horizontal; h; h = h->next) hs[nh++] = h;

    std::uint32_t *startFirst, *startOrder, *endFirst, *endOrder, *hFirst, *hOrder;
    sortByKey(
        cx, nv, rows, [&](std::uint32_t i) { return vs[i]->x0; }, startFirst, startOrder);
    sortByKey(
        cx, nv, rows, [&](std::uint32_t i) { return vs[i]->x1; }, endFirst, endOrder);
    sortByKey(
        cx, nh, rows, [&](std::uint32_t i) { return hs[i]->y0; }, hFirst, hOrder);

    ColumnNode* node = cx.allocArray<ColumnNode>(nodes);
    std::uint32_t* head = cx.allocArray<std::uint32_t>(columns);
    std::fill(head, head + columns, kNone);
    // latest[] is a Fenwick tree over rows - 1 - (last row): the largest position + 1 of the
    // begun objects, 0 for none; a prefix gives the objects that reach down to a row or beyond.
    std::uint32_t* latest = cx.allocArray<std::uint32_t>(rows);
    std::fill(latest, latest + rows, 0u);

    for (std::uint32_t y = 0; y < rows; ++y) {
        // Objects whose last row was the row before leave their columns.
        if (y > 0)
            for (std::uint32_t k = endFirst[y - 1]; k < endFirst[y]; ++k) {
                const std::uint32_t i = endOrder[k];
                for (std::uint32_t n = nodeBase[i], c = vs[i]->y0; c <= vs[i]->y1; ++n, ++c) {
                    const ColumnNode& d = node[n];
                    (d.prev == kNone ? head[c] : node[d.prev].next) = d.next;
                    if (d.next != kNone) node[d.next].prev = d.prev;
                }
            }
        for (std::uint32_t k = startFirst[y]; k < startFirst[y + 1]; ++k) {
            const std::uint32_t i = startOrder[k];
            for (std::uint32_t n = nodeBase[i], c = vs[i]->y0; c <= vs[i]->y1; ++n, ++c) {
                node[n] = ColumnNode{i, kNone, head[c]};
                if (head[c] != kNone) node[head[c]].prev = n;
                head[c] = n;
            }
            for (std::uint32_t p = rows - vs[i]->x1; p <= rows; p += p & (0u - p))
                latest[p - 1] = std::max(latest[p - 1], i + 1);
        }
        for (std::uint32_t k = hFirst[y]; k < hFirst[y + 1]; ++k) {
            LineObject& h = *hs[hOrder[k]];
            const bool canCross = h.length < kFragmentMaxRun && ratioAbove(h, ratio);
            const bool isLong = h.length >= longLength;
            if (!canCross && !isLong) continue;
            // The last object that contains the rows of h: position + 1, 0 for none.
            std::uint32_t last = 0;
            if (isLong)
                for (std::uint32_t p = rows - h.y1; p > 0; p -= p & (0u - p))
                    last = std::max(last, latest[p - 1]);
            bool crossed = false, lastCrosses = false;
            if (canCross) {
                const std::uint32_t to = std::min<std::uint32_t>(h.x1, columns - 1u);
                for (std::uint32_t c = h.x0; c <= to; ++c)
                    for (std::uint32_t n = head[c]; n != kNone; n = node[n].next) {
                        const std::uint32_t i = node[n].object;
                        LineObject& v = *vs[i];
                        // Each object once: in the first of its columns that h covers.
                        if (c != std::max<std::uint32_t>(v.y0, h.x0) || v.x1 < h.y1) continue;
                        v.mark = kCrossing;
                        crossed = true;
                        lastCrosses = lastCrosses || i + 1 == last;
                    }
            }
            if (isLong) {
                if (last) h.mark = lastCrosses ? kCrossing : kLong;
            } else if (crossed) {
                h.mark = kCrossing;
            }
        }
    }
}

} // namespace ny::line
