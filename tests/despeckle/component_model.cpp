/*
 * Predicts the result of removing small specks with a plain flood fill, as a reference for tests.
 * componentModel works on a copy and runs up to two passes of floodPass over it, ink first and
 * paper second, so the paper pass sees the image that the ink pass left. A pass labels the
 * components and boxes them, marks those to change, and then recolours them.
 */
#include "tests/despeckle/component_model.h"

#include <algorithm>

#include "tests/despeckle/helpers.h"

namespace ny::test {
namespace {

// Floods every component of colour `ink`, then recolours the small ones: for paper only those away
// from the edges, for ink with `alone` only those with no other component's ink within twice the
// size of their box. Every decision is taken on the image before any change.
void floodPass(SpeckImage& image, bool ink, bool alone, int maxWidth, int maxHeight) {
    const int w = image.width, h = image.workRows;
    std::vector<int> label(std::size_t(w) * h, -1);
    struct Box {
        int minX, maxX, minY, maxY;
    };
    std::vector<Box> boxes;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (label[std::size_t(y0) * w + x0] >= 0 || pixelIsInk(image, x0, y0) != ink) continue;
            // The id is the index that this box will get in boxes, so a label can look up change
            // directly.
            const int id = int(boxes.size());
            Box b{x0, x0, y0, y0};
            stack.assign(1, {x0, y0});
            label[std::size_t(y0) * w + x0] = id;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Ink touching at a corner is one component, so a diagonal ink line parts
                        // the paper on its two sides.
                        if (!ink && dx != 0 && dy != 0) continue; // paper: 4-connected
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& l = label[std::size_t(ny) * w + nx];
                        if (l >= 0 || pixelIsInk(image, nx, ny) != ink) continue;
                        // Labelled when pushed and not when popped, so no pixel enters the stack
                        // twice.
                        l = id;
                        stack.push_back({nx, ny});
                    }
            }
            boxes.push_back(b);
        }
    std::vector<char> change(boxes.size());
    for (std::size_t id = 0; id < boxes.size(); ++id) {
        const Box& b = boxes[id];
        bool go = b.maxX - b.minX + 1 <= maxWidth && b.maxY - b.minY + 1 <= maxHeight;
        if (!ink) go = go && b.minX > 0 && b.minY > 0 && b.maxX < w - 1 && b.maxY < h - 1;
        // The margin comes from the limits: a maxWidth of 3 searches 6 columns on each side. Any
        // other ink component there counts, even a speck, so two close specks keep each other.
        const int dx = 2 * maxWidth, dy = 2 * maxHeight;
        if (ink && alone)
            for (int y = std::max(0, b.minY - dy); go && y <= std::min(h - 1, b.maxY + dy); ++y)
                for (int x = std::max(0, b.minX - dx); x <= std::min(w - 1, b.maxX + dx); ++x)
                    if (label[std::size_t(y) * w + x] >= 0 && label[std::size_t(y) * w + x] != int(id))
                        go = false;
        change[id] = go;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = label[std::size_t(y) * w + x];
            if (l >= 0 && change[l]) setPixel(image, x, y, !ink);
        }
}

} // namespace

std::vector<uint8_t> componentModel(const SpeckImage& image, int what, int maxWidth, int maxHeight) {
    SpeckImage out = image;
    if (what & 1) floodPass(out, true, (what & 4) != 0, maxWidth, maxHeight);
    if (what & 2) floodPass(out, false, false, maxWidth, maxHeight);
    return out.bytes;
}

} // namespace ny::test
