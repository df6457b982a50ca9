// Runs are read a 32-bit word at a time (all-paper and all-ink words are passed whole, the others
// by counting leading equal bits); components join runs of neighbouring rows that touch, diagonal
// contact included, with a union-find over the runs.
#include "bench/quality/components.h"

#include <bit>

namespace ny::quality {
namespace {

uint32_t wordAt(const uint8_t* row, int w) {
    const uint8_t* b = row + 4 * w;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint32_t find(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

} // namespace

Runs runsOf(const uint8_t* bits, int width, int height, int stride) {
    Runs r;
    r.rowStart.reserve(std::size_t(height) + 1);
    const int words = (width + 31) / 32;
    const uint32_t lastMask = width % 32 ? ~0u << (32 - width % 32) : ~0u;
    for (int y = 0; y < height; ++y) {
        r.rowStart.push_back(uint32_t(r.x0.size()));
        const uint8_t* row = bits + std::size_t(y) * stride;
        bool inRun = false;
        for (int w = 0; w < words; ++w) {
            uint32_t v = wordAt(row, w);
            if (w == words - 1) v &= lastMask;
            if (v == (inRun ? ~0u : 0u)) continue;
            int bit = 0; // bits of this word already passed
            while (bit < 32) {
                const uint32_t rest = inRun ? ~(v << bit) : v << bit;
                const int same = rest ? std::countl_zero(rest) : 32 - bit;
                bit += std::min(same, 32 - bit);
                if (bit >= 32) break;
                if (inRun)
                    r.x1.push_back(32 * w + bit);
                else
                    r.x0.push_back(32 * w + bit);
                inRun = !inRun;
            }
        }
        if (inRun) r.x1.push_back(width);
    }
    r.rowStart.push_back(uint32_t(r.x0.size()));
    return r;
}

Components labelRuns(Runs runs) {
    Components c;
    const std::size_t n = runs.size();
    std::vector<uint32_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = uint32_t(i);
    const std::size_t rows = runs.rowStart.empty() ? 0 : runs.rowStart.size() - 1;
    for (std::size_t y = 1; y < rows; ++y) {
        uint32_t a = runs.rowStart[y - 1];
        const uint32_t aEnd = runs.rowStart[y];
        for (uint32_t b = runs.rowStart[y]; b < runs.rowStart[y + 1]; ++b) {
            // Runs above that end before this one can touch it (diagonally) pass for good.
            while (a < aEnd && runs.x1[a] < runs.x0[b]) ++a;
            for (uint32_t k = a; k < aEnd && runs.x0[k] <= runs.x1[b]; ++k) {
                const uint32_t ra = find(parent, k), rb = find(parent, b);
                if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
            }
        }
    }
    c.label.resize(n);
    std::vector<uint32_t> number(n, UINT32_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t root = find(parent, uint32_t(i));
        if (number[root] == UINT32_MAX) number[root] = c.count++, c.area.push_back(0);
        c.label[i] = number[root];
        c.area[c.label[i]] += uint32_t(runs.x1[i] - runs.x0[i]);
    }
    c.runs = std::move(runs);
    return c;
}

Components labelComponents(const uint8_t* bits, int width, int height, int stride) {
    return labelRuns(runsOf(bits, width, height, stride));
}

uint32_t countBits(const uint8_t* row, int x0, int x1) {
    uint32_t n = 0;
    while (x0 < x1 && x0 % 8) n += row[x0 / 8] >> (7 - x0 % 8) & 1, ++x0;
    for (; x0 + 8 <= x1; x0 += 8) n += uint32_t(std::popcount(unsigned(row[x0 / 8])));
    for (; x0 < x1; ++x0) n += row[x0 / 8] >> (7 - x0 % 8) & 1;
    return n;
}

} // namespace ny::quality
