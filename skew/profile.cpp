// The height profile of a traced path.
//
// The runs of both half-paths are laid out left to right; for every byte column the nearest ink
// straight above the path (the path's own byte included, the top sixteenth of the rows excluded)
// gives a height, counted from the lowest row the path reached, so that all columns share one base.
//
// The look upwards is made for up to eight neighbouring columns of a run at once: one load per row
// tests them all, and a column drops out when it meets ink. A stretch of paper above a run costs
// one load per row per eight columns instead of one per column.
#include <algorithm>
#include <cstring>

#include "skew/detect_lines.h"
#include "skew/scan.h"

namespace ny::skew {
namespace {

// Heights for the columns first .. first + n - 1 (n <= 8) below which the path runs at row R.
void lookUp(const Context& c, int64_t R, int32_t first, int32_t n, int32_t lift, int32_t* out) {
    const int64_t N = R - R / 16;
    const uint64_t paper = paperWord(c.paperByte);
    for (int32_t i = 0; i < n; ++i) out[i] = -1;
    uint32_t pending = (1u << n) - 1;
    for (int64_t j = 0; j < N && pending; ++j) {
        const uint8_t* p = c.row(R - j) + first;
        uint64_t w = paper;
        std::memcpy(&w, p, std::size_t(n));
        if (w == paper) continue;
        for (int32_t i = 0; i < n; ++i) {
            if ((pending >> i & 1) && p[i] != c.paperByte) {
                pending &= ~(1u << i);
                out[i] = j >= 1 ? int32_t(j) + lift : 0;
            }
        }
    }
}

void runProfile(const Context& c, int32_t row0, int32_t M, int32_t first, const PathRun& run, int32_t* out) {
    const int64_t R = int64_t(row0) + run.offset;
    for (int32_t done = 0; done < run.length; done += 8)
        lookUp(c, R, first + done, std::min(8, run.length - done), M - run.offset, out + done);
}

} // namespace

void buildProfile(const Context& c, const PathTrace& trace, Profile& profile) {
    int32_t M = 0, T = 0;
    for (const auto* half : {&trace.left, &trace.right})
        for (const PathRun& run : *half) M = std::max(M, run.offset), T += run.length;
    profile.P.assign(std::size_t(T), -1);
    profile.D.assign(std::size_t(T), 0);
    profile.mark.assign(std::size_t(T), MarkNone);
    int32_t* out = profile.P.data();
    for (auto run = trace.left.rbegin(); run != trace.left.rend(); ++run) {
        runProfile(c, trace.row0, M, run->column - run->length + 1, *run, out);
        out += run->length;
    }
    for (const PathRun& run : trace.right) {
        runProfile(c, trace.row0, M, run.column, run, out);
        out += run.length;
    }
}

} // namespace ny::skew
