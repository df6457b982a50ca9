#include "tests/despeckle/component_model.h"

#include <algorithm>

#include "tests/despeckle/helpers.h"

namespace ny::test {
namespace {

// Floods every component of colour `ink` and recolours the small ones (and, for paper, only those
// away from the edges).
void floodPass(SpeckImage& image, bool ink, int maxWidth, int maxHeight) {
    const int w = image.width, h = image.workRows;
    std::vector<char> seen(std::size_t(w) * h, 0);
    std::vector<std::pair<int, int>> stack, component;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[std::size_t(y0) * w + x0] || pixelIsInk(image, x0, y0) != ink) continue;
            component.clear();
            stack.assign(1, {x0, y0});
            seen[std::size_t(y0) * w + x0] = 1;
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                component.push_back({x, y});
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!ink && dx != 0 && dy != 0) continue; // paper: 4-connected
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        char& s = seen[std::size_t(ny) * w + nx];
                        if (s || pixelIsInk(image, nx, ny) != ink) continue;
                        s = 1;
                        stack.push_back({nx, ny});
                    }
            }
            const bool small = maxX - minX + 1 <= maxWidth && maxY - minY + 1 <= maxHeight;
            const bool edge = minX == 0 || minY == 0 || maxX == w - 1 || maxY == h - 1;
            if (small && (ink || !edge))
                for (const auto& [x, y] : component) setPixel(image, x, y, !ink);
        }
}

} // namespace

std::vector<uint8_t> componentModel(const SpeckImage& image, int what, int maxWidth, int maxHeight) {
    SpeckImage out = image;
    if (what & 1) floodPass(out, true, maxWidth, maxHeight);
    if (what & 2) floodPass(out, false, maxWidth, maxHeight);
    return out.bytes;
}

} // namespace ny::test
