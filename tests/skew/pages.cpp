/*
 * Draws a synthetic text page level on a byte-per-pixel canvas, then samples it once through a
 * rotation into a packed one-bit image, so the true angle is known exactly. Angles and skew pairs
 * convert into each other with the sign reversed: a clockwise turn gives a negative skewDx. The
 * shear model recomputes each result pixel directly from the input with integer shifts, and a
 * pixel comparison can then report where two images differ. The random draws come from one seeded
 * generator in a fixed order, so equal options give equal pages, and one extra draw would change
 * every letter after it.
 */
#include "tests/skew/pages.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace ny::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One byte per pixel, 1 for ink; polarity and bit order matter only when textPage packs the
// result.
struct Canvas {
    int width, height;
    std::vector<uint8_t> px;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * h, 0) {}
    // Fills the half-open box [x0, x1) by [y0, y1), clipped to the canvas, so callers may pass
    // boxes that reach outside.
    void fill(int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) px[std::size_t(y) * width + x] = 1;
    }
};

// One letter-like shape standing on `base`: bars, boxes, arches, tall letters, crosses.
void letter(Canvas& c, std::mt19937& rng, int x, int base, int w, int h) {
    // Rounded to the nearest pixel and at least 1: h = 20 gives 70 / 20 = 3, h = 6 gives 28 / 20 =
    // 1.
    const int s = std::max(1, (3 * h + 10) / 20); // strokes and ascenders follow the letter height
    switch (rng() % 5) {
    case 0:
        c.fill(x, base - h, x + s, base);
        break;
    case 1:
        c.fill(x, base - h, x + w, base - h + s), c.fill(x, base - s, x + w, base);
        c.fill(x, base - h, x + s, base), c.fill(x + w - s, base - h, x + w, base);
        break;
    case 2:
        c.fill(x, base - h, x + w, base - h + s);
        c.fill(x, base - h, x + s, base), c.fill(x + w - s, base - h, x + w, base);
        break;
    case 3:
        c.fill(x, base - h - h / 2, x + s, base);
        c.fill(x, base - s, x + w, base), c.fill(x + w - s, base - h, x + w, base);
        break;
    default:
        c.fill(x + w / 2 - 1, base - h - 2 * h / 5, x + w / 2 - 1 + s, base);
        c.fill(x, base - h, x + w, base - h + s);
        break;
    }
}

} // namespace

void turnPoint(const TextPageOptions& o, double x, double y, double& outX, double& outY) {
    const double a = o.degrees * kPi / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double cx = o.width / 2.0, cy = o.height / 2.0;
    // The inverse of the mapping textPage samples with.
    const double dx = x - cx, dy = y - cy;
    outX = cx + dx * ca - dy * sa;
    outY = cy + dx * sa + dy * ca;
}

BitImage textPage(const TextPageOptions& o, int* cornerX, int* cornerY) {
    std::mt19937 rng(o.seed);
    Canvas c(o.width, o.height);
    for (int base = o.top + 20; base < o.height - o.bottom; base += o.lineSpacing) {
        int x = o.left;
        // With raggedRight = 300 a line ends 0 to 299 pixels early. Zero is handled apart because
        // the remainder would divide by it, and it then takes no draw.
        const int right = o.width - o.right - (o.raggedRight ? int(rng() % uint32_t(o.raggedRight)) : 0);
        while (x < right) {
            const int letters = 2 + int(rng() % 8);
            const int h = o.letterHeight;
            for (int i = 0; i < letters && x < right; ++i) {
                const int w = (12 + int(rng() % 8)) * h / 20;
                letter(c, rng, x, base, std::min(w, right - x), h);
                x += w + 4 * h / 20;
            }
            // Added to the gap after the last letter: at h = 20, words stand 4 + 18 to 4 + 27
            // pixels apart.
            x += (18 + int(rng() % 10)) * h / 20;
        }
    }
    // Drawn before the corner scan, so the frame line counts towards the reported corner.
    if (o.leftRule) c.fill(o.left - 23, 40, o.left - 20, o.height - 40);
    if (cornerX && cornerY) {
        *cornerX = o.width, *cornerY = o.height;
        // The smallest x and smallest y may come from different pixels. A page without ink leaves
        // the corner at (width, height).
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
                if (c.px[std::size_t(y) * o.width + x])
                    *cornerX = std::min(*cornerX, x), *cornerY = std::min(*cornerY, y);
    }
    // Each pixel of the page takes the level pixel that the turn brings onto it; the source point
    // moves by (cos, -sin) per pixel along a row, so a row costs two additions per pixel.
    BitImage image(o.width, o.height, o.paperIsOne, o.lsbFirst);
    const double a = o.degrees * kPi / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double cx = o.width / 2.0, cy = o.height / 2.0;
    for (int y = 0; y < o.height; ++y) {
        // The added 0.5 makes the later truncation round to the nearest source pixel.
        double sx = cx - cx * ca + (y - cy) * sa + 0.5, sy = cy + cx * sa + (y - cy) * ca + 0.5;
        uint8_t* row = image.row(y);
        for (int x = 0; x < o.width; ++x, sx += ca, sy -= sa) {
            // Tested before the casts, since truncation would turn -0.3 into column 0.
            if (sx < 0 || sy < 0 || sx >= o.width || sy >= o.height) continue;
            if (!c.px[std::size_t(sy) * o.width + std::size_t(sx)]) continue;
            const int bit = o.lsbFirst ? x % 8 : 7 - x % 8;
            // Flipping the bit makes ink in either polarity, provided the row starts as paper;
            // each pixel is visited once.
            row[x / 8] = uint8_t(row[x / 8] ^ (1 << bit));
        }
    }
    return image;
}

// One degree gives dx = -1746.
void pairOf(double degrees, int64_t& dx, int64_t& dy) {
    dy = 100000;
    dx = std::llround(-std::tan(degrees * kPi / 180.0) * double(dy));
}

double degreesOf(int64_t dx, int64_t dy) {
    return -std::atan2(double(dx), double(dy)) * 180.0 / kPi;
}

// The context points into the image's own bytes, so the image must outlive it. skewDy starts
// positive because the models divide by it.
skew::Context contextFor(BitImage& image) {
    skew::Context c;
    c.width = image.width;
    c.height = image.height;
    c.stride = image.stride;
    c.rowBytes = (image.width + 7) / 8;
    c.pixels = image.bytes.data();
    c.paperIsOne = image.paperIsOne;
    c.paperByte = image.paperIsOne ? 0xFF : 0x00;
    c.lsbFirst = image.lsbFirst;
    c.xRes = c.yRes = 300;
    c.skewDy = 2200;
    return c;
}

// All eight pixels of a byte column share one shift, taken at x = 8 * column - 4. The magnitude is
// rounded before the sign is applied, so opposite skews mirror each other. With the pair (330,
// 3300), column 10 has x = 76 and 7.6 rounds to 8, giving shiftY - 8.
int64_t modelV(const skew::Context& c, int64_t column) {
    const int64_t x = column == 0 ? 0 : 8 * column - 4;
    const int64_t m = std::llabs(c.skewDx), M = c.skewDy, sign = (c.skewDx > 0) - (c.skewDx < 0);
    return c.shiftY - sign * ((2 * x * m + M) / (2 * M));
}

// A / B equals dx * dy / (dx^2 + dy^2), the sine times the cosine of the skew angle, in integers
// scaled by 256. With (330, 3300), A = 84480 and B = 853248, so row 100 moves by 9.9, rounded to
// 10.
int64_t modelU(const skew::Context& c, int64_t y) {
    const int64_t dx = c.skewDx, dy = c.skewDy, adx = std::llabs(dx);
    // 256 dx^2 passes 64 bits near the limits of the pair.
#ifdef __SIZEOF_INT128__
    const int64_t B = 256 * dy + int64_t((__int128(256) * adx * adx) / dy);
#else
    const int64_t B = 256 * dy + int64_t(256.0L * adx * adx / dy);
#endif
    const int64_t A = 256 * adx;
    const int64_t sign = (dx > 0) - (dx < 0);
    return c.shiftX + sign * ((2 * y * A + B) / (2 * B));
}

BitImage shearModel(const BitImage& in, const skew::Context& c) {
    // The copy supplies the size, format and padding bits; reading stays on the input, so written
    // pixels never feed later ones.
    BitImage out = in;
    const bool vertical = c.shearMode != NY_SKEW_SHEAR_HORIZONTAL;
    const bool horizontal = c.shearMode != NY_SKEW_SHEAR_VERTICAL;
    for (int y = 0; y < in.height; ++y) {
        const int64_t u = horizontal ? modelU(c, y) : 0;
        for (int x = 0; x < in.width; ++x) {
            const int64_t sx = x + u;
            bool ink = false;
            if (sx >= 0 && sx < in.width) {
                // The vertical shift is looked up at the source column sx, not at x, and only once
                // sx is known to lie inside the row.
                const int64_t sy = y + (vertical ? modelV(c, sx / 8) : 0);
                ink = sy >= 0 && sy < in.height && in.ink(int(sx), int(sy));
            }
            out.setInk(x, y, ink);
        }
    }
    return out;
}

// Scans by the size of a, so b must be at least as large. The position reported is the leftmost
// difference in the topmost differing row; where stays untouched when all pixels match.
bool samePixels(const BitImage& a, const BitImage& b, std::string* where) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.ink(x, y) != b.ink(x, y)) {
                if (where) {
                    std::ostringstream s;
                    s << "first difference at (" << x << ", " << y << ")";
                    *where = s.str();
                }
                return false;
            }
    return true;
}

} // namespace ny::test
