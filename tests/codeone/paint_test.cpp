// Fill routines against a per-pixel model, and painted symbols read back module by module.
#include <gtest/gtest.h>

#include <random>

#include "codeone/fill.h"
#include "codeone/painter.h"
#include "codeone_symbol/layout.h"
#include "symbol_reader.h"

using namespace ny::codeone;
using ny::test::Surface;

namespace {

constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};

// Describes the surface's own pixel memory without copying it, so the surface must outlive the
// canvas. top is picture row 0 and step leads to the row below, which makes it negative when the
// rows are stored bottom-up.
Canvas canvasOf(Surface& s) {
    Canvas c;
    c.bitsPerPixel = s.bitsPerPixel;
    c.height = s.height;
    c.lsbFirst = s.lsbFirst;
    c.top = s.row(0);
    c.step = s.bottomUp ? -s.stride : s.stride;
    return c;
}

// The low `bits` bits set, 0xF for 4. Depth 32 is handled apart because shifting a 32-bit value by
// 32 is undefined.
uint32_t valueMask(int bits) {
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// The model: every pixel of the row's full length (padding included) inside the rectangle.
void modelFill(Surface& s, int x0, int y0, int x1, int y1, uint32_t v) {
    // The corners may come in either order. After the swap the rectangle is half-open: 5 and 2
    // cover pixels 2, 3 and 4.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // Whole pixels only: a stride of 4 bytes holds 32 pixels at 1 bit but just one at 24 bits, and
    // the byte left over belongs to no pixel.
    const int rowPixels = s.stride * 8 / s.bitsPerPixel;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, rowPixels); ++x)
            s.setPixel(x, y, (s.bitsPerPixel == 1 ? v != 0 : v) & valueMask(s.bitsPerPixel));
}

// The check positions are random as well. That is enough here, since the painting tests compare
// pixels and codewords and do no error correction.
std::vector<uint8_t> randomCodewords(std::mt19937& rng, const VersionInfo& v) {
    std::vector<uint8_t> cw(size_t(v.totalCodewords()));
    for (uint8_t& c : cw) c = uint8_t(rng());
    return cw;
}

// Depth 1 needs its own case in both colour functions: the two constants are odd, so masking them
// to one bit would make dark and light both 1.
uint32_t darkValueFor(int bits) {
    return bits == 1 ? 1 : valueMask(bits) & 0x00A1B2C3u;
}
// The masked values differ from the dark ones at each depth, for example 9 against 3 at 4 bits,
// and from 4 bits up they are not 0, so light pixels also stand out from untouched zeroed ones.
uint32_t lightValueFor(int bits) {
    return bits == 1 ? 0 : valueMask(bits) & 0x00172839u;
}

} // namespace

// The 300 rectangles pile up on the same two surfaces, and the complete buffers are compared after
// each one, so a stray write outside the rectangle shows as well.
TEST(Fill, MatchesThePerPixelModel) {
    std::mt19937 rng(3);
    for (int bits : kDepths) {
        for (bool lsb : {false, true}) {
            for (bool bottomUp : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bits << " bits, lsb " << lsb << ", bottom-up " << bottomUp);
                // A width of 37 ends inside a byte at 1 and 4 bits. The copy gives the model the
                // same shape, and its bytes are made equal once the random ones are drawn.
                Surface fast(37, 11, bits, lsb, bottomUp), model = fast;
                for (uint8_t& b : fast.bytes) b = uint8_t(rng());
                model.bytes = fast.bytes;
                for (int i = 0; i < 300; ++i) {
                    // Gives -6 to limit + 5, which for the height of 11 is -6 to 16. Corners thus
                    // fall outside on either side, and reversed or empty rectangles occur.
                    auto coord = [&](int limit) { return int(rng() % unsigned(limit + 12)) - 6; };
                    const int x0 = coord(fast.stride * 8 / bits), x1 = coord(fast.stride * 8 / bits);
                    const int y0 = coord(fast.height), y1 = coord(fast.height);
                    // At 1 bit nearly every random value counts as set, so without the regular
                    // zeros the surface would soon be all ones and later fills would change
                    // nothing.
                    const uint32_t v = i % 7 == 0 ? 0 : uint32_t(rng());
                    fillRect(canvasOf(fast), x0, y0, x1, y1, v);
                    modelFill(model, x0, y0, x1, y1, v);
                    ASSERT_EQ(fast.bytes, model.bytes)
                        << "rect " << x0 << "," << y0 << " - " << x1 << "," << y1;
                }
            }
        }
    }
}

TEST(Fill, EdgeCases) {
    // One pixel at x = 3, most significant bit first: bit 4 of byte 0 only.
    Surface s(16, 2, 1);
    fillRect(canvasOf(s), 3, 0, 4, 1, 1);
    EXPECT_EQ(s.bytes[0], 0x10);
    // The other bytes stay zero, including the second row and the rest of the first.
    EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), 0), std::ptrdiff_t(s.bytes.size() - 1));

    // Past the right edge the fill stops at the row's last pixel; left of 0 it starts at 0.
    Surface t(32, 1, 1);
    // Pixels 28 to 31 are the low four bits of byte 3, giving 0x0F. The next fill covers pixels 0
    // and 1, the top two bits of byte 0, giving 0xC0.
    fillRect(canvasOf(t), 28, 0, 1000, 1, 1);
    fillRect(canvasOf(t), -50, 0, 2, 1, 1);
    EXPECT_EQ(t.bytes, (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x0F}));

    // Entirely outside, or empty: nothing happens.
    Surface u(8, 8, 24);
    const std::vector<uint8_t> before = u.bytes;
    // In turn: left of the surface, right of it, below its last row 7, and with zero width.
    for (auto [x0, y0, x1, y1] :
         {std::array{-5, 0, -1, 3}, std::array{24, 0, 30, 3}, std::array{0, 8, 3, 9}, std::array{2, 2, 2, 5}})
        fillRect(canvasOf(u), x0, y0, x1, y1, 0xFFFFFF);
    EXPECT_EQ(u.bytes, before);
}

// The fast painter gives the same pixels as the step-by-step one: every version and depth with
// and without the background, both bit orders, module sizes from 1 pixel to more than one
// accumulator's worth of bits, at offsets that do not fall on byte boundaries.
TEST(Paint, FastAndPlainPaintersAgree) {
    std::mt19937 rng(11);
    struct Shape {
        int version, module, left;
    };
    std::vector<Shape> shapes;
    for (const VersionInfo& v : kVersions) shapes.push_back({v.code, 3, 3});
    for (int module : {1, 2, 13, 50}) shapes.push_back({3, module, 5});
    for (const Shape& shape : shapes) {
        const VersionInfo& v = versionInfo(shape.version);
        for (int bits : kDepths) {
            if (shape.module > 13 && bits > 4) continue; // large modules matter to packed pixels
            for (bool lsb : {false, true}) {
                for (bool noBackground : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << v.letter << ", module " << shape.module << ", " << bits << " bits, lsb "
                                 << lsb << ", no background " << noBackground);
                    const int module = shape.module;
                    // Two rows stay free above and below the symbol, and at least 3 columns on the
                    // left and 6 on the right, so paint that strays is compared too. Row order
                    // follows bit order here, which halves the number of runs.
                    Surface fast(v.quietWidth() * module + 11, v.quietHeight() * module + 4, bits, lsb, lsb);
                    // Random bytes underneath reveal a light module painted although the
                    // background is off.
                    for (uint8_t& b : fast.bytes) b = uint8_t(rng());
                    Surface plain = fast;
                    const std::vector<uint8_t> cw = randomCodewords(rng, v);
                    Placement p;
                    p.left = shape.left;
                    p.top = 2;
                    p.module = module;
                    p.dark = darkValueFor(bits);
                    p.light = lightValueFor(bits);
                    p.noBackground = noBackground;
                    p.canvas = canvasOf(fast);
                    paintSymbol(p, v, cw.data());
                    // Only the canvas changes between the two calls, so both painters get the same
                    // placement and colours.
                    p.canvas = canvasOf(plain);
                    paintSymbolPlain(p, v, cw.data());
                    ASSERT_EQ(fast.bytes, plain.bytes);
                }
            }
        }
    }
}

// The same symbol in every depth, bit order and row order reads back as the same module
// picture, which carries the codewords it was painted with.
TEST(Paint, EveryDepthReadsBackTheSameSymbol) {
    std::mt19937 rng(12);
    const VersionInfo& v = versionInfo(5);
    const std::vector<uint8_t> cw = randomCodewords(rng, v);
    const ModuleMatrix expected = symbolMatrix(v, cw.data());
    for (int bits : kDepths) {
        for (bool lsb : {false, true}) {
            for (bool bottomUp : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bits << " bits, lsb " << lsb << ", bottom-up " << bottomUp);
                const int module = 4, left = 7, top = 5;
                // Relies on a new surface being all zero: the check outside the symbol expects 0.
                Surface s(v.quietWidth() * module + 20, v.quietHeight() * module + 9, bits, lsb, bottomUp);
                Placement p;
                p.canvas = canvasOf(s);
                p.left = left;
                p.top = top;
                p.module = module;
                p.dark = darkValueFor(bits);
                p.light = lightValueFor(bits);
                paintSymbol(p, v, cw.data());
                // Compares the full module picture, structure patterns included; the next check
                // compares the codewords read from it.
                EXPECT_EQ(ny::test::art(ny::test::readSymbol(s, left, top, module, v, p.dark)),
                          ny::test::art(expected));
                EXPECT_EQ(ny::test::codewordsOf(ny::test::readSymbol(s, left, top, module, v, p.dark), v),
                          cw);
                // The quiet zone is light, and nothing outside the symbol's area changed.
                for (int y = 0; y < s.height; ++y) {
                    for (int x = 0; x < s.width; ++x) {
                        const bool inside = x >= left && x < left + v.quietWidth() * module && y >= top &&
                                            y < top + v.quietHeight() * module;
                        // The quiet zone is 2 modules wide on each side. With left 7 and 4 pixels
                        // a module, the symbol's own columns start at pixel 15, and the right
                        // quiet zone starts v.width modules after that.
                        const bool quiet = inside && (x < left + 2 * module || y < top + 2 * module ||
                                                      x >= left + (v.width + 2) * module ||
                                                      y >= top + (v.height + 2) * module);
                        if (!inside) {
                            ASSERT_EQ(s.pixel(x, y), 0u) << x << "," << y;
                        } else if (quiet) {
                            ASSERT_EQ(s.pixel(x, y), p.light) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(Paint, NoBackgroundChangesOnlyDarkModules) {
    std::mt19937 rng(13);
    const VersionInfo& v = versionInfo(3);
    const std::vector<uint8_t> cw = randomCodewords(rng, v);
    const ModuleMatrix m = symbolMatrix(v, cw.data());
    const int module = 2;
    Surface s(v.quietWidth() * module, v.quietHeight() * module, 24);
    for (uint8_t& b : s.bytes) b = uint8_t(rng());
    // Taken after the random fill and before painting, as the reference for each pixel that must
    // stay as it was.
    const Surface before = s;
    // left and top keep their defaults; the check below expects the quiet zone to start at pixel
    // 0,0.
    Placement p;
    p.canvas = canvasOf(s);
    p.module = module;
    p.dark = 0x123456;
    p.light = 0xFFFFFF;
    p.noBackground = true;
    paintSymbol(p, v, cw.data());
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // Pixel to module: x = 5 is module 2 of the painted area, which less the quiet zone of
            // 2 is column 0. Pixels in the quiet zone give a negative index or one past the
            // symbol.
            const int col = x / module - kQuietZone, row = y / module - kQuietZone;
            // The range tests come first, so m.at is reached only with a column and row inside the
            // symbol.
            const bool dark = col >= 0 && row >= 0 && col < v.width && row < v.height && m.at(col, row);
            ASSERT_EQ(s.pixel(x, y), dark ? p.dark : before.pixel(x, y)) << x << "," << y;
        }
    }
}

// A symbol that reaches past the image's edges is cut there.
TEST(Paint, ClippedAtTheEdges) {
    const VersionInfo& v = versionInfo(3);
    const std::vector<uint8_t> cw(size_t(v.totalCodewords()), 0x5A);
    // With its quiet zone the symbol is 22 by 20 modules, 110 by 100 pixels. At -30,-25 it reaches
    // past all four edges of the 60 by 50 surface; at 40,30 only its upper left part is visible.
    for (auto [left, top] : {std::pair{-30, -25}, std::pair{40, 30}}) {
        Surface s(60, 50, 8);
        Placement p;
        p.canvas = canvasOf(s);
        p.left = left;
        p.top = top;
        p.module = 5;
        // Neither colour is 0, so painted pixels differ from untouched ones.
        p.dark = 1;
        p.light = 2;
        paintSymbol(p, v, cw.data());
        // Moving the symbol by 60 and 50 puts its left and top edges inside this surface, at 30,25
        // and 100,80. The small surface then matches the window that starts at 60,50, which lies
        // clear of the large one's edges.
        Surface big(200, 200, 8);
        Placement q = p;
        q.canvas = canvasOf(big);
        q.left = left + 60;
        q.top = top + 50;
        paintSymbol(q, v, cw.data());
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.stride; ++x)
                ASSERT_EQ(s.pixel(x, y), big.pixel(x + 60, y + 50)) << x << "," << y;
    }
}
