// Runs-to-row rendering.
//
// The row's used bytes are first filled with paper in one block fill; then each run [start, end) of
// the list, clamped to the width, is painted: the byte holding `start` takes the from-bit mask of
// start mod 8 (cut by the before-bit mask of end mod 8 when the run ends in the same byte), whole
// bytes inside the run are stored as ink at once, and the byte holding `end` takes the before-bit
// mask of end mod 8. The cost follows the number of runs and ink bytes, not the number of pixels.
// The list is read through nextValue, so chained and partly deleted lists render like flat ones.
#include "runs/runs.h"

namespace ny::runs {
namespace {

struct MaskTables {
    std::uint8_t from[8];   // pixels k ... 7 of a byte
    std::uint8_t before[8]; // pixels 0 ... k - 1 of a byte
};

constexpr MaskTables kMsbFirst = {{0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01},
                                  {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE}};
constexpr MaskTables kLsbFirst = {{0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80},
                                  {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F}};

// Sets the pixels under `mask` to ink. The row holds paper there, so this equals flipping them; the
// explicit form also keeps a malformed list with overlapping runs from turning ink back to paper.
inline void paint(std::uint8_t& b, std::uint8_t mask, std::uint8_t ink) {
    b = static_cast<std::uint8_t>((b & ~mask) | (ink & mask));
}

} // namespace

void runsToRow(std::uint8_t* row, const RunWord* list, std::uint32_t width, bool paperIsOne, bool lsbFirst) {
    const MaskTables& masks = lsbFirst ? kLsbFirst : kMsbFirst;
    const std::uint8_t paper = paperIsOne ? 0xFF : 0x00;
    const auto ink = static_cast<std::uint8_t>(~paper);
    std::memset(row, paper, (width + 7) / 8);
    const RunWord* p = list + 1;
    for (;;) {
        const std::uint32_t start = nextValue(p);
        std::uint32_t end = nextValue(p);
        if (start >= width) break;
        if (end > width) end = width;
        if (end <= start) continue;
        const std::uint32_t first = start >> 3, last = end >> 3;
        if (first == last) {
            paint(row[first], masks.from[start & 7] & masks.before[end & 7], ink);
            continue;
        }
        paint(row[first], masks.from[start & 7], ink);
        std::memset(row + first + 1, ink, last - first - 1);
        if (end & 7) paint(row[last], masks.before[end & 7], ink);
    }
}

} // namespace ny::runs
