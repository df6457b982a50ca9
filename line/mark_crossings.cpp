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
// reach down to its last row (ColumnLists). The last vertical object that contains its rows is the
// latest in list order of those begun so far that reach down to its last row (LatestByLastRow, a
// Fenwick tree). The cost follows the columns of the horizontal objects and the crossings, not the
// pairs.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Counting sort: order[first[k] ... first[k + 1] - 1] are the items of key k, in input order.
struct RowOrder {
    std::uint32_t* first;
    std::uint32_t* order;

    template <class Key>
    RowOrder(Context& cx, std::uint32_t items, std::uint32_t keys, Key key) {
        first = cx.allocArray<std::uint32_t>(std::size_t{keys} + 1);
        std::fill(first, first + keys + 1, 0u);
        for (std::uint32_t i = 0; i < items; ++i) ++first[key(i) + 1];
        for (std::uint32_t k = 0; k < keys; ++k) first[k + 1] += first[k];
        order = cx.allocArray<std::uint32_t>(std::max(items, 1u));
        std::uint32_t* fill = cx.allocArray<std::uint32_t>(keys);
        std::copy(first, first + keys, fill);
        for (std::uint32_t i = 0; i < items; ++i) order[fill[key(i)]++] = i;
    }

    // Calls visit(item) for the items of key k, in input order.
    template <class Visit>
    void forKey(std::uint32_t k, Visit&& visit) const {
        for (std::uint32_t j = first[k]; j < first[k + 1]; ++j) visit(order[j]);
    }
};

// The elongated vertical objects that are active at the sweep's row, listed by column: each
// object has one node per column it covers, nodeBase[i] being its first, and each column a doubly
// linked list of the nodes in it, newest first.
class ColumnLists {
  public:
    struct Node {
        std::uint32_t object; // position among the elongated vertical objects
        std::uint32_t prev, next;
    };

    ColumnLists(Context& cx, std::uint32_t nodes, std::uint32_t columns)
        : node_(cx.allocArray<Node>(nodes)), head_(cx.allocArray<std::uint32_t>(columns)) {
        std::fill(head_, head_ + columns, kNone);
    }

    void enter(std::uint32_t object, std::uint32_t firstNode, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t n = firstNode, c = from; c <= to; ++n, ++c) {
            node_[n] = Node{object, kNone, head_[c]};
            if (head_[c] != kNone) node_[head_[c]].prev = n;
            head_[c] = n;
        }
    }

    void leave(std::uint32_t firstNode, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t n = firstNode, c = from; c <= to; ++n, ++c) {
            const Node& d = node_[n];
            (d.prev == kNone ? head_[c] : node_[d.prev].next) = d.next;
            if (d.next != kNone) node_[d.next].prev = d.prev;
        }
    }

    // Calls visit(object) for each active object in column c.
    template <class Visit>
    void forColumn(std::uint32_t c, Visit&& visit) const {
        for (std::uint32_t n = head_[c]; n != kNone; n = node_[n].next) visit(node_[n].object);
    }

  private:
    Node* node_;
    std::uint32_t* head_;
};

// The latest list position among the objects begun so far that reach down to a row: a Fenwick tree
// of maxima over rows - 1 - (last row), so that a prefix holds the objects whose last row is that
// row or below. Positions are kept + 1, 0 for none.
class LatestByLastRow {
  public:
    LatestByLastRow(Context& cx, std::uint32_t rows)
        : rows_(rows), latest_(cx.allocArray<std::uint32_t>(rows)) {
        std::fill(latest_, latest_ + rows, 0u);
    }

    void add(std::uint32_t lastRow, std::uint32_t position) {
        for (std::uint32_t p = rows_ - lastRow; p <= rows_; p += p & (0u - p))
            latest_[p - 1] = std::max(latest_[p - 1], position + 1);
    }

    // Position + 1 of the latest object that reaches down to `row`, 0 for none.
    std::uint32_t latestReaching(std::uint32_t row) const {
        std::uint32_t last = 0;
        for (std::uint32_t p = rows_ - row; p > 0; p -= p & (0u - p)) last = std::max(last, latest_[p - 1]);
        return last;
    }

  private:
    std::uint32_t rows_;
    std::uint32_t* latest_;
};

// The objects the sweep works on, in arrays, and the extent of the sweep.
struct Objects {
    LineObject** vertical = nullptr;   // the elongated vertical objects, in list order
    std::uint32_t* nodeBase = nullptr; // the first column node of each
    LineObject** horizontal = nullptr;
    std::uint32_t nv = 0, nh = 0, rows = 0, columns = 0, nodes = 0;
};

// Marks the long vertical objects and gathers the elongated ones and every horizontal one; false
// when either kind is missing and nothing can cross.
bool gather(Context& cx, LineObject* horizontal, LineObject* vertical, std::uint16_t longLength, float ratio,
            Objects& o) {
    for (LineObject* v = vertical; v; v = v->next) {
        if (v->length >= longLength) v->mark = kLong;
        if (!ratioAbove(*v, ratio)) continue;
        ++o.nv;
        o.rows = std::max<std::uint32_t>(o.rows, v->x1 + 1u);
        o.columns = std::max<std::uint32_t>(o.columns, v->y1 + 1u);
        o.nodes += v->y1 - v->y0 + 1u;
    }
    if (o.nv == 0) return false;
    for (LineObject* h = horizontal; h; h = h->next) {
        ++o.nh;
        o.rows = std::max<std::uint32_t>(o.rows, h->y1 + 1u);
    }
    if (o.nh == 0) return false;

    o.vertical = cx.allocArray<LineObject*>(o.nv);
    o.nodeBase = cx.allocArray<std::uint32_t>(o.nv);
    o.nv = o.nodes = 0;
    for (LineObject* v = vertical; v; v = v->next)
        if (ratioAbove(*v, ratio)) {
            o.nodeBase[o.nv] = o.nodes;
            o.nodes += v->y1 - v->y0 + 1u;
            o.vertical[o.nv++] = v;
        }
    o.horizontal = cx.allocArray<LineObject*>(o.nh);
    o.nh = 0;
    for (LineObject* h = horizontal; h; h = h->next) o.horizontal[o.nh++] = h;
    return true;
}

// The mark of one horizontal object at its first row: the active objects in its columns that
// reach its last row cross it (and are marked); a long one takes its mark from the last object
// that contains its rows.
void markHorizontal(LineObject& h, const Objects& o, const ColumnLists& lists, const LatestByLastRow& latest,
                    std::uint16_t longLength, float ratio) {
    const bool canCross = h.length < kFragmentMaxRun && ratioAbove(h, ratio);
    const bool isLong = h.length >= longLength;
    if (!canCross && !isLong) return;
    const std::uint32_t last = isLong ? latest.latestReaching(h.y1) : 0;
    bool crossed = false, lastCrosses = false;
    if (canCross) {
        const std::uint32_t to = std::min<std::uint32_t>(h.x1, o.columns - 1u);
        for (std::uint32_t c = h.x0; c <= to; ++c)
            lists.forColumn(c, [&](std::uint32_t i) {
                LineObject& v = *o.vertical[i];
                // Each object once: in the first of its columns that h covers.
                if (c != std::max<std::uint32_t>(v.y0, h.x0) || v.x1 < h.y1) return;
                v.mark = kCrossing;
                crossed = true;
                lastCrosses = lastCrosses || i + 1 == last;
            });
    }
    if (isLong) {
        if (last) h.mark = lastCrosses ? kCrossing : kLong;
    } else if (crossed) {
        h.mark = kCrossing;
    }
}

} // namespace

void markCrossings(Context& cx, LineObject* horizontal, LineObject* vertical, std::uint16_t longLength,
                   float ratio) {
    Objects o;
    if (!gather(cx, horizontal, vertical, longLength, ratio, o)) return;
    const RowOrder starts(cx, o.nv, o.rows, [&](std::uint32_t i) { return o.vertical[i]->x0; });
    const RowOrder ends(cx, o.nv, o.rows, [&](std::uint32_t i) { return o.vertical[i]->x1; });
    const RowOrder firsts(cx, o.nh, o.rows, [&](std::uint32_t i) { return o.horizontal[i]->y0; });
    ColumnLists lists(cx, o.nodes, o.columns);
    LatestByLastRow latest(cx, o.rows);

    for (std::uint32_t y = 0; y < o.rows; ++y) {
        // Objects whose last row was the row before leave their columns.
        if (y > 0)
            ends.forKey(y - 1, [&](std::uint32_t i) {
                lists.leave(o.nodeBase[i], o.vertical[i]->y0, o.vertical[i]->y1);
            });
        starts.forKey(y, [&](std::uint32_t i) {
            lists.enter(i, o.nodeBase[i], o.vertical[i]->y0, o.vertical[i]->y1);
            latest.add(o.vertical[i]->x1, i);
        });
        firsts.forKey(y, [&](std::uint32_t k) {
            markHorizontal(*o.horizontal[k], o, lists, latest, longLength, ratio);
        });
    }
}

} // namespace ny::line
