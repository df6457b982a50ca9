// Line objects that are long and thin but are not rules, found before their erasure: the rows of
// a dark halftone or of hatching, which have ink close along both sides where a rule has paper,
// and the beams of printed music, thick bars whose two ends meet the thin stems of their notes.
#include <algorithm>

#include "line/detect.h"

namespace ny::line {
namespace {

// A stroke standing beside the object from row `from` on (rows from, from + step, ...): three
// rows each with a run no wider than `width` that overlaps the one before, the first within
// columns x0 ... x1. Up to `skip` rows where only wider ink lies there are passed over: the step
// of a sloping beam, too short to be a candidate run, or a staff line that the stem crosses. A
// stroke that goes on for `longest` rows is a line of the other direction, not a stem.
bool stemAt(ListSeeker& seek, std::uint32_t lists, int from, int step, int x0, int x1, int width, int skip,
            int longest) {
    int s = x0, e = x1 + 1, found = 0;
    for (int y = from;; y += step) {
        if (y < 0 || y >= static_cast<int>(lists)) return found >= 3;
        bool narrow = false, wide = false;
        for (RunCursor run = seek.after(std::uint32_t(y), s); !run.atEnd() && run.s < e; run.advance()) {
            if (run.e - run.s <= width) {
                s = run.s, e = run.e, narrow = true;
                break;
            }
            wide = true;
        }
        if (narrow) {
            if (++found >= longest) return false;
        } else if (found >= 3) {
            return true;
        } else if (!wide || skip-- == 0) {
            return false;
        }
    }
}

// Whether the object's end at column x meets a stem above or below the object: a beam that slopes
// meets the stems beyond its highest and lowest rows, as their note heads lie beyond it.
bool endMeetsStem(ListSeeker& seek, std::uint32_t lists, const LineObject& o, int x, int thickness,
                  int longest) {
    const int reach = thickness, width = (thickness - 1) / 2, skip = std::min(thickness, kMaxStemSkip);
    const int x0 = std::max(0, x - reach), x1 = x + reach;
    return width > 0 && (stemAt(seek, lists, o.y0 - 1, -1, x0, x1, width, skip, longest) ||
                         stemAt(seek, lists, o.y1 + 1, 1, x0, x1, width, skip, longest));
}

// The object's thickness: its tallest rectangle.
int thicknessOf(const LineObject& o) {
    int thickness = 0;
    for (const Rectangle* r = o.rectangles; r; r = r->next)
        thickness = std::max(thickness, r->y1 - r->y0 + 1);
    return thickness;
}

} // namespace

bool insidePicture(ListSeeker& seek, std::uint32_t lists, const Rectangle& r) {
    if (r.y0 < 3 || r.y1 + 3u >= lists) return false;
    // Ink along half of the rectangle, and spread along it: a quarter of each half, where a note
    // head or a letter beside a short rectangle fills one end of it.
    const int mid = (r.x0 + r.x1) / 2;
    auto dense = [&](int y) {
        const int left = inkWithin(seek, std::uint32_t(y), r.x0, mid),
                  right = inkWithin(seek, std::uint32_t(y), mid + 1, r.x1);
        return 2 * (left + right) >= r.x1 - r.x0 + 1 && 4 * left >= mid - r.x0 + 1 && 4 * right >= r.x1 - mid;
    };
    return (dense(r.y0 - 2) || dense(r.y0 - 3)) && (dense(r.y1 + 2) || dense(r.y1 + 3));
}

bool edgeOfPicture(ListSeeker& seek, std::uint32_t lists, const LineObject& o) {
    long length = 0;
    for (const Rectangle* r = o.rectangles; r; r = r->next) length += r->x1 - r->x0 + 1;
    // The ink of the rows `from` ... `to` beyond the object's side (-1 above, 1 below), summed over
    // its rectangles; rows beyond the page are paper.
    auto beside = [&](int side, int from, int to) {
        long ink = 0;
        for (const Rectangle* r = o.rectangles; r; r = r->next)
            for (int d = from; d <= to; ++d) {
                const int y = side < 0 ? r->y0 - d : r->y1 + d;
                if (y >= 0 && y < static_cast<int>(lists))
                    ink += inkWithin(seek, std::uint32_t(y), r->x0, r->x1);
            }
        return ink;
    };
    auto half = [&](long ink, int rows) { return 2 * ink >= rows * length; };
    auto solid = [&](long ink) { return 4 * ink >= 3 * length; };
    const long above2 = beside(-1, 2, 2), above3 = beside(-1, 3, 3);
    const long below2 = beside(1, 2, 2), below3 = beside(1, 3, 3);
    if (half(std::max(above2, above3), 1) && half(std::max(below2, below3), 1)) return true;
    // A dark area goes on beyond its edge row: half ink over four times the object's thickness,
    // where a second rule beside the first has paper beyond it.
    const int depth = 4 * thicknessOf(o);
    auto edge = [&](int side, long ink2, long ink3) {
        return solid(ink2) && solid(ink3) && half(ink2 + ink3 + beside(side, 4, 1 + depth), depth);
    };
    return edge(-1, above2, above3) || edge(1, below2, below3);
}

bool isBeam(ListSeeker& seek, std::uint32_t lists, const LineObject& o, int longestStem) {
    const int thickness = thicknessOf(o);
    return endMeetsStem(seek, lists, o, o.x0, thickness, longestStem) &&
           endMeetsStem(seek, lists, o, o.x1, thickness, longestStem);
}

} // namespace ny::line
