// Skew detection from text lines: the stages of detectSkewFromLines, exposed for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "skew/context.h"

namespace ny::skew {

// One stretch of a half-path at a constant row offset from the pass row. `column` is where the
// run was opened (its right end for the left half, its left end for the right half).
struct PathRun {
    int32_t column;
    int32_t length;
    int32_t offset;
};

// A pass row, its budgets and the runs its two half-paths recorded, middle outwards.
struct PathTrace {
    int32_t row0 = 0;
    std::vector<PathRun> left, right;
};

// Traces both half-paths of W byte columns from the middle of row row0.
void traceLeft(const Context& c, int32_t row0, int32_t W, std::vector<PathRun>& runs);
void traceRight(const Context& c, int32_t row0, int32_t W, std::vector<PathRun>& runs);

// The height profile along a traced path: -1 no ink above, 0 the path went through ink, else the
// height of the nearest ink above the path, counted from the lowest row the path reached.
struct Profile {
    std::vector<int32_t> P;    // one value per byte column, left to right
    std::vector<int32_t> D;    // P[k - 1] - P[k] inside the current segment
    std::vector<uint8_t> mark; // Mark values inside the current segment
    int32_t size() const { return int32_t(P.size()); }
};
enum Mark : uint8_t { MarkNone = 0, MarkStart, MarkContinuation, MarkEnd };

void buildProfile(const Context& c, const PathTrace& trace, Profile& profile);

// A measured line piece: dx pixels to the right it falls dy rows (dy > 0 descends to the right).
struct Line {
    int64_t dx, dy;
};

// The lines of one call; it stops growing when full.
class LineList {
  public:
    explicit LineList(std::size_t capacity) : capacity_(capacity) { lines_.reserve(capacity); }
    void add(Line line) {
        if (lines_.size() < capacity_) lines_.push_back(line);
    }
    std::vector<Line>& lines() { return lines_; }

  private:
    std::size_t capacity_;
    std::vector<Line> lines_;
};

// A segment [S, E) of the profile; found is false when the pass has no segment left.
struct Segment {
    bool found;
    int32_t S, E;
    int32_t next; // search position after this segment
};
Segment findSegment(Profile& profile, int32_t from);
void markPieces(Profile& profile, const Segment& segment);
void linkPieces(Profile& profile, const Segment& segment, LineList& lines);
// Moves A forward and B backward off the ramps at the ends of a line (at most three columns
// each), keeping both on columns that hold a height.
void trimLine(const Profile& profile, int32_t& A, int32_t& B);

// Runs findSegment, markPieces and linkPieces over the whole profile.
void measureProfile(Profile& profile, LineList& lines);

// The verdict over all lines: the pair of the winning direction, or (0, 2200) for level lines and
// (0, 3300) for a tie. Lines of the losing directions are set to (0, 0).
void chooseDirection(std::vector<Line>& lines, int64_t& skewDx, int64_t& skewDy);
void dropOutliers(std::vector<Line>& lines);
void sumLines(const std::vector<Line>& lines, int64_t& skewDx, int64_t& skewDy);

// The method: three passes, then the verdict. lineCapacity 0 sizes the line list from the image.
void detectSkewFromLines(Context& c, std::size_t lineCapacity = 0);

} // namespace ny::skew
