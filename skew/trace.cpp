// The two half-paths of a detection pass.
//
// From the middle of the pass row a path of paper bytes is traced to each side, W byte columns
// long. Paper is skipped with one byte-string scan; where the path meets an ink byte it looks for
// paper in the same byte column 1, 2, ... 64 rows below and above (below first at every distance)
// and continues from there, so the path winds between the text lines. When neither side offers
// paper within 64 rows the path goes straight through the ink byte. Every change of row closes a
// run of the path and opens the next; the runs are recorded middle outwards. The budgets keep the
// probes inside the page: a probe never reaches row 0 above nor the last row's successor below.
#include "skew/detect_lines.h"
#include "skew/scan.h"

namespace ny::skew {
namespace {

constexpr int kDetourRows = 64;

// dir is -1 for the left half (starting left of the middle byte), +1 for the right half.
void trace(const Context& c, int32_t row0, int32_t W, int dir, std::vector<PathRun>& runs) {
    runs.clear();
    const int32_t start = c.rowBytes / 2;
    int64_t r = row0, up = row0, down = int64_t(c.height) - row0;
    int32_t y = 0;
    int32_t col = dir < 0 ? start - 1 : start;
    int32_t remaining = W;
    int32_t runColumn = col, count = remaining;
    const uint8_t paper = c.paperByte;

    for (;;) {
        // Advance over paper.
        if (remaining > 0) {
            const uint8_t* p = c.row(r) + col;
            const std::size_t n = dir < 0 ? paperRunBackward(p, std::size_t(remaining), paper)
                                          : paperRunForward(p, std::size_t(remaining), paper);
            col += dir * int32_t(n);
            remaining -= int32_t(n);
        }
        if (remaining == 0) {
            runs.push_back({runColumn, count, y});
            return;
        }
        // An ink byte: detour below or above.
        int k = 1;
        for (; k <= kDetourRows; ++k) {
            int step = 0;
            if (k < down && c.row(r + k)[col] == paper)
                step = k;
            else if (k < up && c.row(r - k)[col] == paper)
                step = -k;
            if (step) {
                runs.push_back({runColumn, count - remaining, y});
                y += step, r += step, up += step, down -= step;
                runColumn = col, count = remaining;
                break;
            }
        }
        if (k <= kDetourRows) continue;
        // No detour: straight through the ink byte, within the same run.
        if (--remaining == 0) {
            runs.push_back({runColumn, count, y});
            return;
        }
        col += dir;
    }
}

} // namespace

void traceLeft(const Context& c, int32_t row0, int32_t W, std::vector<PathRun>& runs) {
    trace(c, row0, W, -1, runs);
}

void traceRight(const Context& c, int32_t row0, int32_t W, std::vector<PathRun>& runs) {
    trace(c, row0, W, +1, runs);
}

} // namespace ny::skew
