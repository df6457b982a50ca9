// From a height profile to line pieces.
//
// A segment is a stretch of the profile between columns where the path went through ink (P = 0);
// columns without ink above (P = -1) do not end it. Inside a segment the profile is cut into
// pieces wherever it jumps by four rows or more or has no height; pieces of one or two columns in
// front of a jump are cancelled. Pieces that follow each other within 32 columns and whose heights
// differ by at most 6 rows are linked into one line; a line longer than a quarter of its segment,
// trimmed of the ramps at its ends, is recorded with its length in pixels and its fall in rows.
//
// A line's ends stand only on columns that hold a height (P >= 1): a segment may end on its
// closing P = 0 column, and trimming must not step onto a P = -1 column, or the fall would be
// measured against a marker instead of a height.
#include <cstdlib>

#include "skew/detect_lines.h"

namespace ny::skew {
namespace {

constexpr int32_t kShortestSegment = 16;
constexpr int32_t kLargestStep = 3; // rows between neighbouring columns of one piece
constexpr int32_t kLinkGap = 32;    // columns between linked pieces
constexpr int32_t kLinkStep = 6;    // rows between linked pieces
constexpr int kTrimColumns = 3;

struct Piece {
    bool found;
    int32_t a, b;
};

Piece findPiece(const Profile& p, int32_t from, int32_t E) {
    int32_t a = from;
    while (a < E && p.mark[a] != MarkStart) ++a;
    if (a >= E) return {false, 0, 0};
    int32_t b = a;
    while (b < E - 1 && p.mark[b] != MarkEnd) ++b;
    return {true, a, b};
}

} // namespace

Segment findSegment(Profile& profile, int32_t from) {
    const auto& P = profile.P;
    const int32_t T = profile.size();
    int32_t S = from;
    while (S < T && P[S] <= 0) ++S;
    if (S >= T) return {false, 0, 0, T};
    int32_t e = S;
    while (e < T && P[e] != 0) ++e;
    if (e >= T) e = T - 1;
    int32_t E = e;
    while (E > S && P[E] == -1) --E;
    ++E;
    if (E - S < kShortestSegment) return {true, S, S, e + 1};
    for (int32_t k = S + 1; k < E; ++k) profile.D[k] = P[k - 1] - P[k];
    return {true, S, E, e + 1};
}

void markPieces(Profile& profile, const Segment& segment) {
    const auto& P = profile.P;
    auto& mark = profile.mark;
    const int32_t S = segment.S, E = segment.E;
    for (int32_t k = S; k < E; ++k) mark[k] = MarkNone;
    mark[S] = MarkStart;
    int32_t last = S;
    for (int32_t k = S + 1; k < E; ++k) {
        if (P[k] == -1) {
            mark[k - 1] = MarkEnd, mark[k] = MarkEnd;
            last = k;
        } else if (std::abs(profile.D[k]) <= kLargestStep) {
            mark[k] = MarkContinuation;
        } else {
            mark[k - 1] = MarkEnd, mark[k] = MarkStart;
            if (k - last < 3) mark[last] = MarkEnd;
            last = k;
        }
    }
    mark[E - 1] = MarkEnd;
}

void trimLine(const Profile& profile, int32_t& A, int32_t& B) {
    const auto& P = profile.P;
    while (B > A && P[B] < 1) --B;
    while (A < B && P[A] < 1) ++A;
    auto ramp = [&](int32_t from, int32_t to) {
        const int32_t drop = P[from] - P[to];
        return P[to] >= 1 && drop >= 1 && drop <= kLargestStep;
    };
    for (int i = 0; i < kTrimColumns && A + 1 < B && ramp(A, A + 1); ++i) ++A;
    for (int i = 0; i < kTrimColumns && B - 1 > A && ramp(B, B - 1); ++i) --B;
}

void linkPieces(Profile& profile, const Segment& segment, LineList& lines) {
    const auto& P = profile.P;
    const int32_t S = segment.S, E = segment.E;
    int32_t a = S;
    while (a < E) {
        const Piece first = findPiece(profile, a, E);
        if (!first.found) return;
        int32_t A = first.a, B = first.b;
        for (int32_t from = B;;) {
            const Piece next = findPiece(profile, from, E);
            if (!next.found || next.a - B > kLinkGap) break;
            if (std::abs(P[next.a] - P[B]) <= kLinkStep) {
                profile.mark[next.a] = MarkEnd;
                B = next.b;
            }
            from = next.b;
        }
        if (B - A > (E - S) / 4) {
            trimLine(profile, A, B);
            if (B > A) lines.add({8 * int64_t(B - A), int64_t(P[A]) - P[B]});
        }
        a = A + 1;
    }
}

void measureProfile(Profile& profile, LineList& lines) {
    for (int32_t from = 0; from < profile.size();) {
        const Segment segment = findSegment(profile, from);
        if (!segment.found) return;
        if (segment.E - segment.S >= kShortestSegment) {
            markPieces(profile, segment);
            linkPieces(profile, segment, lines);
        }
        from = segment.next;
    }
}

} // namespace ny::skew
