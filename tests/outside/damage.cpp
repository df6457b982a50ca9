/*
 * Damages a two-level page in place in three independent ways: random pixel flips, a box blur cut
 * back to ink or paper, and inverted modules within one codeword.
 */
#include "tests/outside/damage.h"

#include <vector>

#include "codeone_symbol/layout.h"

namespace ny::test {

// Draws for each pixel in row order, so an equal generator state, page size and p repeat the same
// flips.
void speckle(BitImage& page, std::mt19937& rng, double p) {
    std::bernoulli_distribution flip(p);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (flip(rng)) page.setInk(x, y, !page.ink(x, y));
}

void blur(BitImage& page, int radius, double level) {
    const int w = page.width, h = page.height;
    // Summed-area table of ink.
    std::vector<int> sum(size_t(w + 1) * size_t(h + 1), 0);
    // Row 0 and column 0 stay zero, sparing the sums a border case.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum[size_t(y + 1) * (w + 1) + x + 1] = page.ink(x, y) + sum[size_t(y) * (w + 1) + x + 1] +
                                                   sum[size_t(y + 1) * (w + 1) + x] -
                                                   sum[size_t(y) * (w + 1) + x];
    BitImage out = page;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clipped at the page edge, x1 and y1 exclusive: radius 1 at a corner averages 4
            // pixels, not 9.
            const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
            const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
            const int ink = sum[size_t(y1) * (w + 1) + x1] - sum[size_t(y0) * (w + 1) + x1] -
                            sum[size_t(y1) * (w + 1) + x0] + sum[size_t(y0) * (w + 1) + x0];
            // With radius 1 and level 0.5, an inner pixel needs 5 of 9.
            out.setInk(x, y, ink >= level * (x1 - x0) * (y1 - y0));
        }
    page = out;
}

void changeCodeword(BitImage& symbol, int version, int module, int index, uint8_t change) {
    const codeone::VersionInfo& v = codeone::versionInfo(version);
    const std::vector<codeone::ModulePos> modules = codeone::dataModules(v);
    for (int bit = 0; bit < 8; ++bit) {
        // The highest bit comes first: 0x81 inverts the codeword's modules 0 and 7.
        if (!(change & (0x80 >> bit))) continue;
        const codeone::ModulePos m = modules[size_t(index) * 8 + size_t(bit)];
        const int x0 = (m.col + codeone::kQuietZone) * module, y0 = (m.row + codeone::kQuietZone) * module;
        // The corner pixel decides for the whole module.
        const bool dark = symbol.ink(x0, y0);
        for (int y = y0; y < y0 + module; ++y)
            for (int x = x0; x < x0 + module; ++x) symbol.setInk(x, y, !dark);
    }
}

} // namespace ny::test
