// Edge rows and stroke keeping of the long-line pass.
//
// A rule that runs through text shares its pixels with every character stroke that crosses it;
// erasing the whole rule would cut each of those letters. For every rectangle of an object that
// is going to be erased:
//
// 1. the row above and the row below the rectangle join the erasure (the ragged edge of a scanned
//    rule);
// 2. the three rows above it and the three rows below it are searched for strokes: ink that
//    continues through all three rows of a side, run over run. Ink that reaches only two rows
//    away from the line is a bump of the rule's edge, and its run in the second row is deleted
//    from the list (the first row goes with the edge row);
// 3. with KeepStrokes set, each stroke above is paired with a stroke below that continues it
//    (their edges agree within one pixel per row of the slope they come in with) and the pixels
//    along the straight path between the two, row by row through the rule and its edge rows, are
//    taken out of the object's segments, so that they stay ink. Strokes 40 pixels wide or more
//    are not kept. The path steps are fractions of a pixel per row, in 32-bit floating point.
//
// A side is searched with a cursor on each of its three rows; the first stroke of a side and each
// further one come from two rule sets that differ in their order and in sparing the first
// deletion after a stroke. A rectangle within three rows of the top or the bottom of the array
// gets the edge rows only.
//
// With KeepTouching, what reaches two rows away from the line is ink that meets it (a digit's
// foot, a letter on an underline, a note head on a staff line, a period), not its edge: bumps are
// not deleted, and the edge-row pixels beside ink of the second row (within one column of it)
// are taken out of the segments, paired strokes or not. Only ink in the edge row alone still
// goes, and so does the line's own ink: where a tilted line steps to the next row, the step beside
// a rectangle lies in another rectangle of the same object. Ink that touches the rectangle from
// both sides in the same columns crosses it even when it ends a row or two beyond (a comma's tail,
// a descender's foot through a rule under the baseline): its columns stay through the rectangle.
//
// With KeepPictures, a rectangle with ink along half of its columns two or three rows beyond each
// edge is not on paper: it is one of the rows of a dark halftone or of hatching, and stays whole.
#include <algorithm>
#include <cmath>

#include "line/detect.h"

namespace ny::line {
namespace {

constexpr int kNone = 0xFFF0; // the edges of a missing stroke

// The stroke a side found: its edges at the row next to the line, and how far each edge moves per
// row towards the line. `left == right == kNone` when there is none.
struct Stroke {
    int left = kNone, right = kNone, leftSlope = 0, rightSlope = 0;
    bool exists() const { return left != kNone || right != kNone; }
};

// One of the three rows of a side.
using SideRow = RunCursor;

// Rows 1, 2, 3 of a side: row 1 next to the line.
struct Side {
    SideRow r1, r2, r3;
    bool keepBumps = false; // KeepTouching: what the bump rule finds is ink touching the line

    // Row 2's current run reaches no further from the line: a bump of the line's edge.
    void bump() {
        if (!keepBumps) r2.deleteRun();
    }

    bool ended(int f) const { return r1.s >= f || r2.s >= f || r3.s >= f; }

    Stroke edges() const {
        Stroke k;
        if (r2.s < r1.s || r2.e > r1.e) {
            k.left = r1.s, k.leftSlope = r1.s - r2.s;
            k.right = r1.e, k.rightSlope = r1.e - r2.e;
        } else {
            if (r2.s > r1.s)
                k.left = r2.s, k.leftSlope = r2.s - r3.s;
            else
                k.left = r1.s, k.leftSlope = 0;
            if (r2.e < r1.e)
                k.right = r2.e, k.rightSlope = r2.e - r3.e;
            else
                k.right = r1.e, k.rightSlope = 0;
        }
        return k;
    }

    Stroke firstStroke(int g, int f) {
        for (;;) {
            if (ended(f)) return {};
            if (r1.s < g)
                r1.advance();
            else if (r2.e < r1.s)
                r2.advance();
            else if (r2.s > r1.e)
                r1.advance();
            else if (r3.e < r2.s)
                r3.advance();
            else if (r3.s > r2.e)
                bump(), r2.advance();
            else
                return edges();
        }
    }

    Stroke nextStroke(int f) {
        const int u = r1.peekStart(), v = r2.peekStart();
        if (u <= r2.e)
            r1.advance();
        else if (v <= r3.e)
            r2.advance();
        else if (!r3.atEnd())
            r3.advance();
        else if (!r2.atEnd())
            r2.advance();
        else if (!r1.atEnd())
            r1.advance();
        bool first = true;
        for (;;) {
            if (ended(f)) return {};
            if (r3.e < r2.s) {
                r3.advance();
            } else if (r3.s > r2.e) {
                if (!first) bump();
                first = false;
                r2.advance();
            } else if (r2.e < r1.s) {
                r2.advance();
            } else if (r2.s > r1.e) {
                r1.advance();
            } else {
                return edges();
            }
        }
    }
};

// The two edges agree when one, carried over the m rows between the sides with its own slope,
// lands within one pixel per row of the other.
bool within(int from, int slope, int m, int to) {
    return from + (slope - 1) * m <= to && to <= from + (slope + 1) * m;
}

bool agree(const Stroke& a, const Stroke& b, int m) {
    return within(a.left, a.leftSlope, m, b.left) || within(a.right, a.rightSlope, m, b.right) ||
           within(b.left, b.leftSlope, m, a.left) || within(b.right, b.rightSlope, m, a.right);
}

// The strokes that cross the rectangle's columns x0 ... xEnd - 1 of thickness h; each side's
// search runs in full (with its bump deletions) whether strokes are kept or not.
// Where the search beside a rectangle starting at column x0, h rows thick, begins.
int searchStart(int x0, int h) {
    return x0 > h + 1 ? x0 - (h + 1) : 0;
}

StrokeRecord* findStrokes(Context& cx, int x0, int xEnd, int h, int len, Side& above, Side& below,
                          bool keep) {
    const int m = h + 1;
    const int g = searchStart(x0, h);
    const int f = std::min(xEnd + m, len);
    StrokeRecord *strokes = nullptr, *tail = nullptr;
    Stroke a = above.firstStroke(g, f);
    Stroke b = below.firstStroke(g, f);
    for (;;) {
        if (!a.exists() && !b.exists()) return strokes;
        if (a.exists() && std::min(a.right + m, len) < b.left) {
            a = above.nextStroke(f);
            continue;
        }
        if (b.exists() && std::min(b.right + m, len) < a.left) {
            b = below.nextStroke(f);
            continue;
        }
        if (keep && agree(a, b, m) && a.right - a.left < kMaxStrokeWidth &&
            b.right - b.left < kMaxStrokeWidth) {
            StrokeRecord* k = cx.take(cx.strokes);
            *k = StrokeRecord{static_cast<float>(a.left), static_cast<float>(a.right),
                              static_cast<float>(b.left - a.left) / static_cast<float>(m),
                              static_cast<float>(b.right - a.right) / static_cast<float>(m), nullptr};
            if (tail)
                tail->next = k;
            else
                strokes = k;
            tail = k;
        }
        const int aRight = a.right, bRight = b.right;
        if (aRight <= bRight) a = above.nextStroke(f);
        if (bRight <= aRight) b = below.nextStroke(f);
    }
}

// Whether columns s ... e - 1 of row y meet a rectangle of the object.
bool ownInk(const LineObject& o, int y, int s, int e) {
    for (const Rectangle* r = o.rectangles; r; r = r->next)
        if (r->y0 <= y && y <= r->y1 && r->x0 < e && s <= r->x1) return true;
    return false;
}

// KeepTouching beside one rectangle side: `edge` is the edge row (number `edgeRow`), `second` the
// row after it (number `secondRow`); columns x0 ... x1 are the rectangle's.
void keepTouchingInk(Context& cx, LineObject& o, ListSeeker& seek, int edgeRow, int secondRow, int x0,
                     int x1) {
    SideRow a = seek.after(std::uint32_t(edgeRow), x0), b = seek.after(std::uint32_t(secondRow), x0 - 2);
    while (!a.atEnd() && !b.atEnd() && a.s <= x1 && b.s <= x1 + 1) {
        if (b.e + 1 <= a.s) {
            b.advance();
        } else if (a.e <= b.s - 1) {
            a.advance();
        } else {
            // Edge-row ink a within one column of second-row ink b.
            const int s = std::max({a.s, b.s - 1, x0}), e = std::min({a.e, b.e + 1, x1 + 1});
            if (s < e && !ownInk(o, secondRow, b.s, b.e) && !ownInk(o, edgeRow, s, e))
                keepRange(cx, o, static_cast<std::uint16_t>(edgeRow), static_cast<std::uint16_t>(s),
                          static_cast<std::uint16_t>(e - 1));
            if (a.e <= b.e)
                a.advance();
            else
                b.advance();
        }
    }
}

// Whether two runs that touch a line from its two sides in the same columns, `wa` and `wb` wide,
// are the two ends of one mark: of like width, as one stroke's ends are, when both reach two rows
// beyond the line (not the tops of a word below a rule and a speck above it); a tip in its edge
// row alone, a half to a quarter as wide as the other side's run, when only one does (the end of a
// comma's tail, not a bump of the rule's edge under a letter's foot).
bool endsOfOneMark(int wa, bool twoA, int wb, bool twoB) {
    if (twoA && twoB) return std::max(wa, wb) <= 3 * std::min(wa, wb) + 2;
    if (twoA) return 2 * wb <= wa && wa <= 4 * wb;
    if (twoB) return 2 * wa <= wb && wb <= 4 * wa;
    return false;
}

// KeepTouching across one rectangle: ink that touches the rectangle from both sides in the same
// columns (within one) is one mark crossing the line, however little of it lies beyond: a comma's
// tail or a descender's foot, which reach only one or two rows past a rule under the baseline and
// so are no strokes to the search above. The columns of the two touching runs stay ink through
// the rectangle and both edge rows.
void keepCrossingTouches(Context& cx, LineObject& o, ListSeeker& seek, const Rectangle& r) {
    const int above = r.y0 - 1, below = r.y1 + 1, rows = below - above;
    const auto keep = [&](int y, int s, int e) { // columns s ... e - 1, clipped to the rectangle's
        s = std::max(s, int(r.x0)), e = std::min(e, int(r.x1) + 1);
        if (s < e)
            keepRange(cx, o, static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(s),
                      static_cast<std::uint16_t>(e - 1));
    };
    // The rows beyond the edge rows, read forwards as the runs of the edge rows are.
    SideRow beyondAbove = seek.after(std::uint32_t(above - 1), r.x0 - 2),
            beyondBelow = seek.after(std::uint32_t(below + 1), r.x0 - 2);
    // Whether the run s ... e - 1 of an edge row meets ink of the row beyond it, within a column,
    // that is not the line's own. Asked for runs from left to right.
    const auto reachesTwoRows = [&](SideRow& beyond, int beyondRow, int s, int e) {
        while (!beyond.atEnd() && beyond.e < s) beyond.advance();
        for (SideRow k = beyond; !k.atEnd() && k.s <= e; k.advance())
            if (!ownInk(o, beyondRow, k.s, k.e)) return true;
        return false;
    };
    SideRow a = seek.after(std::uint32_t(above), r.x0), b = seek.after(std::uint32_t(below), r.x0);
    while (!a.atEnd() && !b.atEnd() && a.s <= r.x1 && b.s <= r.x1) {
        if (b.e + 1 <= a.s) {
            b.advance();
            continue;
        }
        if (a.e + 1 <= b.s) {
            a.advance();
            continue;
        }
        const int wa = a.e - a.s, wb = b.e - b.s;
        // A mark that crosses this way is no wider than twice the line is thick, and a pixel: a comma
        // or a descender's stem through a thin rule, not a letter's foot on a thick scanned underline
        // whose ragged lower edge reaches below it.
        if (const int wide = std::max(wa, wb); wide < kMaxStrokeWidth && wide <= 2 * (r.y1 - r.y0 + 1) + 1) {
            const bool twoA = reachesTwoRows(beyondAbove, above - 1, a.s, a.e),
                       twoB = reachesTwoRows(beyondBelow, below + 1, b.s, b.e);
            if (endsOfOneMark(wa, twoA, wb, twoB) && !ownInk(o, above, a.s, a.e) &&
                !ownInk(o, below, b.s, b.e)) {
                // The rows between the two runs go from one to the other, so that a slanted mark
                // stays slanted. An edge-row run that reaches two rows is kept already as ink
                // touching the line; a tip in its edge row alone is kept here.
                const auto along = [rows](int from, int to, int k) {
                    return from + int(std::lround(double(to - from) * k / rows));
                };
                for (int y = twoA ? r.y0 : above; y <= (twoB ? r.y1 : below); ++y)
                    keep(y, along(a.s, b.s, y - above), along(a.e, b.e, y - above));
            }
        }
        if (a.e <= b.e)
            a.advance();
        else
            b.advance();
    }
}

// Takes every rectangle of the object out of its segments: the object stays ink.
void keepWhole(Context& cx, LineObject& o, const Rectangle& r) {
    for (int y = r.y0; y <= r.y1; ++y) keepRange(cx, o, static_cast<std::uint16_t>(y), r.x0, r.x1);
}

} // namespace

void keepStrokesAndEdges(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength,
                         const Settings& s, std::uint16_t otherMinLength) {
    const float ratio = s.longLineRatio;
    const bool keep = s.keepStrokes, touching = s.keepTouching;
    const int n = static_cast<int>(lists.count), len = static_cast<int>(lists.length);
    ListSeeker seek(cx, lists);
    for (LineObject* o = objects; o; o = o->next) {
        // Only objects that are going to be erased: the bumps beside an object that stays are ink
        // of something else (bold text, a black area), not a rule's edge.
        if (!erasedByTest(*o, minLength, ratio)) continue;
        if ((s.keepBeams && isBeam(seek, lists.count, *o, std::max<int>(otherMinLength, 4))) ||
            (s.keepPictures && edgeOfPicture(seek, lists.count, *o))) {
            for (Rectangle* r = o->rectangles; r; r = r->next) keepWhole(cx, *o, *r);
            continue;
        }
        for (Rectangle* r = o->rectangles; r; r = r->next) {
            if (s.keepPictures && insidePicture(seek, lists.count, *r)) {
                keepWhole(cx, *o, *r);
                continue;
            }
            addSegment(cx, *o, r->x0, r->x1, static_cast<std::uint16_t>(r->y0 - 1));
            addSegment(cx, *o, r->x0, r->x1, static_cast<std::uint16_t>(r->y1 + 1));
            if (!(r->y0 > 3 && r->y1 + 3 < n)) continue;
            // Each side's rows from the first runs that the search can meet: the runs before them
            // would only be stepped over.
            const int g = searchStart(r->x0, r->y1 - r->y0 + 1);
            auto side = [&](int row, int step) {
                SideRow r1 = seek.after(std::uint32_t(row), g - 1),
                        r2 = seek.after(std::uint32_t(row + step), g - 1);
                SideRow r3 = seek.after(std::uint32_t(row + 2 * step), r2.s - 1);
                return Side{r1, r2, r3, touching};
            };
            Side above = side(r->y0 - 1, -1), below = side(r->y1 + 1, 1);
            StrokeRecord* strokes =
                findStrokes(cx, r->x0, r->x1 + 1, r->y1 - r->y0 + 1, len, above, below, keep);
            for (int y = r->y0 - 1; y <= r->y1 + 1; ++y) {
                for (StrokeRecord* k = strokes; k; k = k->next) {
                    if (!(k->left < k->right)) continue;
                    // Rounded by truncating towards zero (the edges are never negative). Edges
                    // closer than half a pixel keep nothing.
                    const int a = static_cast<int>(k->left + 0.5f), b = static_cast<int>(k->right + 0.5f) - 1;
                    if (a <= b)
                        keepRange(cx, *o, static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(a),
                                  static_cast<std::uint16_t>(b));
                    k->left += k->leftStep;
                    k->right += k->rightStep;
                }
            }
            while (StrokeRecord* k = strokes) {
                strokes = k->next;
                cx.strokes.give(k);
            }
            if (touching) {
                keepTouchingInk(cx, *o, seek, r->y0 - 1, r->y0 - 2, r->x0, r->x1);
                keepTouchingInk(cx, *o, seek, r->y1 + 1, r->y1 + 2, r->x0, r->x1);
                keepCrossingTouches(cx, *o, seek, *r);
            }
        }
    }
}

} // namespace ny::line
