// Every evaluated pixel is decided by summing its window pixel by pixel on the unchanged input,
// and the result is written to a separate copy.
#include "tests/despeckle/speck_model.h"

#include <algorithm>

namespace ny::test {
namespace {

constexpr int weights3[3][3] = {{1, 4, 1}, {4, 12, 4}, {1, 4, 1}};
constexpr int weights5[5][5] = {
    {1, 2, 3, 2, 1}, {2, 7, 11, 7, 2}, {3, 11, 17, 11, 3}, {2, 7, 11, 7, 2}, {1, 2, 3, 2, 1}};

struct Model {
    const SpeckImage& im;
    int rowBytes;
    uint8_t paper;

    uint8_t byteAt(int y, int j) const { return im.bytes[std::size_t(y) * im.stride + j]; }
    // Pixel x of row y (x counts every bit of the row's bytes, also those beyond the width).
    bool ink(int x, int y) const {
        const uint8_t b = byteAt(y, x / 8);
        const int bit = im.lsbFirst ? x % 8 : 7 - x % 8;
        return ((b >> bit) & 1) != (im.paperIsOne ? 1 : 0);
    }
    bool rowHasInk(int y) const {
        for (int j = 0; j < rowBytes; ++j)
            if (byteAt(y, j) != paper) return true;
        return false;
    }
    bool byteHasInk(int y, int j) const { return byteAt(y, j) != paper; }
};

// Threshold tables by row class, with columns first, second, other, second to last, last.
constexpr int kThresholds3[2][5] = {{10, 13, 13, 13, 10}, {13, 16, 16, 16, 13}};
constexpr int kThresholds5[3][5] = {{28, 38, 41, 38, 28}, {38, 52, 56, 52, 38}, {41, 56, 60, 56, 41}};

} // namespace

std::vector<uint8_t> speckModel(const SpeckImage& im, int mode) {
    std::vector<uint8_t> out = im.bytes;
    const bool big = mode == 0 || mode == 1 || mode == 4;
    const int radius = big ? 2 : 1;
    const bool fill = mode != 0 && mode != 2;
    const int rows = im.workRows;
    if (rows < 2 * radius + 1) return out;
    Model m{im, (im.width + 7) / 8, uint8_t(im.paperIsOne ? 0xFF : 0x00)};
    const int rowBytes = m.rowBytes;

    for (int y = 0; y < rows; ++y) {
        bool full = false;
        if (mode == 5) full = y >= 1 && m.rowHasInk(y - 1);
        if (mode == 4) full = (y >= 1 && m.rowHasInk(y - 1)) || (y >= 2 && m.rowHasInk(y - 2));

        // For every byte the run it belongs to (-1: not evaluated).
        std::vector<int> runStart(rowBytes, -1);
        if (full) {
            for (int j = 0; j < rowBytes; ++j) runStart[j] = 0;
        } else {
            int j = 0;
            while (j < rowBytes) {
                if (!m.byteHasInk(y, j)) {
                    ++j;
                    continue;
                }
                const int start = j;
                for (;;) {
                    runStart[j] = start;
                    const bool tailInk =
                        radius == 1 ? m.ink(8 * j + 7, y) : (m.ink(8 * j + 6, y) || m.ink(8 * j + 7, y));
                    if (j + 1 < rowBytes && (tailInk || m.byteHasInk(y, j + 1))) {
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
            }
        }

        int rowClass;
        const int fromEdge = std::min(y, rows - 1 - y);
        rowClass = fromEdge < radius ? fromEdge : radius;

        for (int j = 0; j < rowBytes; ++j) {
            if (runStart[j] < 0) continue;
            for (int b = 0; b < 8; ++b) {
                const int x = 8 * j + b;
                int sum = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        if (yy < 0 || yy >= rows) continue;
                        if (xx < 8 * runStart[j] || xx >= 8 * rowBytes) continue;
                        if (!m.ink(xx, yy)) continue;
                        sum += big ? weights5[dy + 2][dx + 2] : weights3[dy + 1][dx + 1];
                    }
                // Place in the row: 0 first, 1 second, 2 other, 3 second to last, 4 last.
                const bool first = j == 0 && b == 0, second = big && j == 0 && b == 1;
                const bool last = j == rowBytes - 1 && b == 7,
                           secondLast = big && j == rowBytes - 1 && b == 6;
                int place = 2;
                if (rowBytes == 1) {
                    // One byte: a full row takes the first pixels' thresholds, a scan row the
                    // last pixels'.
                    if (full)
                        place = first ? 0 : second ? 1 : 2;
                    else
                        place = last ? 4 : secondLast ? 3 : 2;
                } else {
                    place = first ? 0 : second ? 1 : last ? 4 : secondLast ? 3 : 2;
                }
                const int threshold = big ? kThresholds5[rowClass][place] : kThresholds3[rowClass][place];
                const bool isInk = m.ink(x, y);
                const bool flip = isInk ? sum < threshold : (fill && sum >= threshold);
                if (flip) {
                    const int bit = im.lsbFirst ? b : 7 - b;
                    out[std::size_t(y) * im.stride + j] ^= uint8_t(1 << bit);
                }
            }
        }
    }
    return out;
}

} // namespace ny::test
