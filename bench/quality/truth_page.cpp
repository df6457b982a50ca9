// The page is drawn level on a canvas of one byte of flags and one byte of class per pixel, every
// shape placed and sized in inches, then turned by inverse mapping in physical units (each output
// pixel takes the canvas pixel that lands on it, nearest neighbour) while the layers are packed
// into bits. Letters are built from a few stroke shapes (stems, bars, bowls, rings) in proportions
// of an em, so body text, bold headlines and drop capitals have the runs and gaps of real print:
// a bold 72-point bar is a long thick run, a 150-dpi period a 2 x 2 dot.
#include "bench/quality/truth_page.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace ny::quality {

const Resolution resolutions[6] = {{"150", 150, 150}, {"200", 200, 200}, {"300", 300, 300},
                                   {"400", 400, 400}, {"600", 600, 600}, {"fax", 204, 98}};

const char* kindName(Kind kind) {
    static const char* names[kindCount] = {"book", "columns", "sparse", "table", "form", "music", "magazine"};
    return names[int(kind)];
}

const char* className(int cls) {
    static const char* names[classCount] = {"body",       "bold",  "dropcap", "dot",     "digit",
                                            "underlined", "music", "photo",   "reversed"};
    return names[cls];
}

double pixelDegrees(double physical, int xDpi, int yDpi) {
    return std::atan(std::tan(physical * std::numbers::pi / 180) * yDpi / xDpi) * 180 / std::numbers::pi;
}

double physicalDegrees(double pixel, int xDpi, int yDpi) {
    return std::atan(std::tan(pixel * std::numbers::pi / 180) * xDpi / yDpi) * 180 / std::numbers::pi;
}

namespace {

// kMark: rule-like ink shorter than an inch (dashes, the short sides of form boxes). Line removal
// may take it or keep it; it counts neither as text nor as a rule, but text near it is "under a rule".
constexpr uint8_t kText = 1, kRule = 2, kSpeck = 4, kMark = 8;

struct Canvas {
    int width, height;
    double xd, yd;
    std::vector<uint8_t> flags, cls;
    Canvas(int w, int h, double x, double y)
        : width(w), height(h), xd(x), yd(y), flags(std::size_t(w) * h), cls(std::size_t(w) * h) {}

    int px(double inches) const { return int(std::lround(inches * xd)); }
    int py(double inches) const { return int(std::lround(inches * yd)); }
    // Pixels x0 <= x < x1, y0 <= y < y1 get `flag` (or lose every flag when flag is 0).
    void fillPixels(int x0, int y0, int x1, int y1, uint8_t flag, uint8_t c) {
        x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(width, x1), y1 = std::min(height, y1);
        for (int y = y0; y < y1; ++y) {
            uint8_t* f = flags.data() + std::size_t(y) * width;
            uint8_t* k = cls.data() + std::size_t(y) * width;
            for (int x = x0; x < x1; ++x) {
                if (!flag)
                    f[x] = 0;
                else if (flag == kText)
                    f[x] |= kText, k[x] = c;
                else
                    f[x] |= flag;
            }
        }
    }
    // A rectangle in inches, at least one pixel each way.
    void rect(double x0, double y0, double x1, double y1, uint8_t flag, uint8_t c = 0) {
        const int a = px(x0), b = py(y0);
        fillPixels(a, b, std::max(a + 1, px(x1)), std::max(b + 1, py(y1)), flag, c);
    }
    // A filled ellipse, or a ring `thick` inches wide when thick > 0.
    void ellipse(double cx, double cy, double rx, double ry, uint8_t flag, uint8_t c, double thick = 0) {
        const double ix = rx - thick, iy = ry - thick;
        for (int y = py(cy - ry); y <= py(cy + ry); ++y) {
            if (y < 0 || y >= height) continue;
            const double v = ((y + 0.5) / yd - cy) / ry;
            if (v * v > 1) continue;
            const double half = rx * std::sqrt(1 - v * v);
            double hole = -1;
            if (thick > 0 && ix > 0 && iy > 0) {
                const double w = ((y + 0.5) / yd - cy) / iy;
                if (w * w < 1) hole = ix * std::sqrt(1 - w * w);
            }
            int a = px(cx - half), b = std::max(a + 1, px(cx + half));
            if (hole > 0) {
                const int h0 = px(cx - hole), h1 = px(cx + hole);
                fillPixels(a, y, std::max(a + 1, h0), y + 1, flag, c);
                fillPixels(std::min(b - 1, h1), y, b, y + 1, flag, c);
            } else {
                fillPixels(a, y, b, y + 1, flag, c);
            }
        }
    }
    // A band from (x0, y0) to (x1, y1) along x, `thick` inches tall: a beam.
    void band(double x0, double y0, double x1, double y1, double thick, uint8_t flag, uint8_t c) {
        const int a = px(x0), b = std::max(a + 1, px(x1));
        for (int x = a; x < b; ++x) {
            const double t = b - a > 1 ? double(x - a) / (b - a - 1) : 0;
            const double top = y0 + t * (y1 - y0);
            const int r0 = py(top);
            fillPixels(x, r0, x + 1, std::max(r0 + 1, py(top + thick)), flag, c);
        }
    }
    bool emptyAround(int x0, int y0, int x1, int y1) const {
        if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return false;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (flags[std::size_t(y) * width + x]) return false;
        return true;
    }
};

using Rng = std::mt19937;
double uniform(Rng& rng, double a, double b) {
    return a + (b - a) * double(rng() % 1000000) / 1000000.0;
}

// One type face's proportions at a size, in inches.
struct Face {
    double em, stroke, gap;
    uint8_t cls;
    static Face of(double points, bool bold, uint8_t cls) {
        const double em = points / 72.0;
        return {em, em * (bold ? 0.17 : 0.085), em * (bold ? 0.07 : 0.09), cls};
    }
    double xHeight() const { return 0.48 * em; }
    double capHeight() const { return 0.70 * em; }
};

// A lower-case letter with its baseline at `base`; returns its advance. `flag` is kText, or 0 to
// cut the letter out of ink (reversed type).
double letter(Canvas& c, Rng& rng, double x, double base, const Face& f, uint8_t flag = kText) {
    const double s = f.stroke, xh = f.xHeight(), asc = 0.72 * f.em, desc = 0.22 * f.em;
    const double w = f.em * uniform(rng, 0.42, 0.56);
    const uint8_t k = f.cls;
    switch (rng() % 8) {
    case 0: // l
        c.rect(x, base - asc, x + s, base, flag, k);
        return s + f.gap;
    case 1: // a squared bowl
        c.rect(x, base - xh, x + w, base - xh + s, flag, k), c.rect(x, base - s, x + w, base, flag, k);
        c.rect(x, base - xh, x + s, base, flag, k), c.rect(x + w - s, base - xh, x + w, base, flag, k);
        break;
    case 2: // n
        c.rect(x, base - xh, x + w, base - xh + s, flag, k);
        c.rect(x, base - xh, x + s, base, flag, k), c.rect(x + w - s, base - xh, x + w, base, flag, k);
        break;
    case 3: // d
        c.rect(x + w - s, base - asc, x + w, base, flag, k);
        c.ellipse(x + w / 2, base - xh / 2, w / 2, xh / 2, flag, k, s);
        break;
    case 4: // t
        c.rect(x + w / 2 - s / 2, base - 0.62 * f.em, x + w / 2 + s / 2, base, flag, k);
        c.rect(x, base - xh, x + w, base - xh + s * 0.8, flag, k);
        break;
    case 5: // p, its stem below the baseline
        c.rect(x, base - xh, x + s, base + desc, flag, k);
        c.ellipse(x + w / 2, base - xh / 2, w / 2, xh / 2, flag, k, s);
        break;
    case 6: // o
        c.ellipse(x + w / 2, base - xh / 2, w / 2, xh / 2, flag, k, s);
        break;
    default: { // i with its dot, a component of its own
        c.rect(x, base - xh, x + s, base, flag, k);
        const double d = std::max(s, 1.5 / c.yd);
        c.rect(x, base - xh - 0.12 * f.em - d, x + s * 1.1, base - xh - 0.12 * f.em, flag,
               flag ? uint8_t(Dot) : k);
        return s * 1.1 + f.gap;
    }
    }
    return w + f.gap;
}

// A capital (headlines, drop capitals) or a digit: `height` tall, standing on `base`.
double capital(Canvas& c, Rng& rng, double x, double base, double height, const Face& f,
               uint8_t flag = kText) {
    const double s = f.stroke, w = height * uniform(rng, 0.6, 0.8), top = base - height;
    const uint8_t k = f.cls;
    switch (rng() % 6) {
    case 0: // I
        c.rect(x, top, x + s, base, flag, k);
        return s + f.gap;
    case 1: // O
        c.ellipse(x + w / 2, base - height / 2, w / 2, height / 2, flag, k, s);
        break;
    case 2: // H
        c.rect(x, top, x + s, base, flag, k), c.rect(x + w - s, top, x + w, base, flag, k);
        c.rect(x, base - height / 2 - s / 2, x + w, base - height / 2 + s / 2, flag, k);
        break;
    case 3: // E
        c.rect(x, top, x + s, base, flag, k), c.rect(x, top, x + w, top + s, flag, k);
        c.rect(x, base - height / 2 - s / 2, x + w * 0.8, base - height / 2 + s / 2, flag, k);
        c.rect(x, base - s, x + w, base, flag, k);
        break;
    case 4: // T
        c.rect(x, top, x + w, top + s, flag, k),
            c.rect(x + w / 2 - s / 2, top, x + w / 2 + s / 2, base, flag, k);
        break;
    default: // L
        c.rect(x, top, x + s, base, flag, k), c.rect(x, base - s, x + w, base, flag, k);
        break;
    }
    return w + f.gap;
}

// Words of lower-case letters from x0 up to x1 on one baseline; some words end with a period.
void textLine(Canvas& c, Rng& rng, double x0, double x1, double base, const Face& f) {
    double x = x0;
    while (true) {
        const int letters = 2 + int(rng() % 7);
        if (x + letters * 0.5 * f.em > x1) break;
        for (int i = 0; i < letters; ++i) x += letter(c, rng, x, base, f);
        if (rng() % 4 == 0) {
            const double d = std::max(f.stroke * 1.2, 1.5 / c.yd);
            c.rect(x, base - d, x + std::max(f.stroke * 1.2, 1.5 / c.xd), base, kText, Dot);
            x += d + f.gap;
        }
        x += 0.3 * f.em;
    }
}

// Lines of text in x0..x1 from `top` down to `bottom`; returns the baseline after the last one.
double paragraph(Canvas& c, Rng& rng, double x0, double x1, double top, double bottom, const Face& f,
                 int maxLines = 1000) {
    const double pitch = 1.25 * f.em;
    double base = top + 0.75 * f.em;
    for (int n = 0; n < maxLines && base + 0.25 * f.em < bottom; ++n, base += pitch) {
        const bool last = rng() % 7 == 0;
        textLine(c, rng, x0 + (n == 0 || rng() % 9 == 0 ? 2 * f.em : 0), last ? x0 + (x1 - x0) * 0.6 : x1,
                 base, f);
    }
    return base;
}

void headline(Canvas& c, Rng& rng, double x, double base, double points, int letters, uint8_t cls = Bold,
              uint8_t flag = kText) {
    const Face f = Face::of(points, true, cls);
    for (int i = 0; i < letters; ++i) {
        x += capital(c, rng, x, base, f.capHeight(), f, flag);
        if (rng() % 5 == 0) x += 0.3 * f.em;
    }
}

void dashedRule(Canvas& c, double x0, double x1, double y, double thick) {
    for (double x = x0; x < x1; x += 0.18) c.rect(x, y, std::min(x1, x + 0.12), y + thick, kMark);
}

void book(Canvas& c, Rng& rng, double W, double H) {
    headline(c, rng, 1.0, 1.3, 24 + int(rng() % 12), 9 + int(rng() % 5));
    const Face f = Face::of(10 + int(rng() % 3), false, Body);
    const double pitch = 1.25 * f.em;
    // The drop capital spans the first three lines of the first paragraph.
    const Face big = Face::of(3 * pitch * 72 / 0.7, true, DropCap);
    const double capH = 2 * pitch + f.xHeight();
    const double first = 1.8;
    const double capW = capital(c, rng, 1.0, first + 0.75 * f.em + 2 * pitch, capH, big);
    double base = first + 0.75 * f.em;
    for (int i = 0; i < 3; ++i, base += pitch) textLine(c, rng, 1.0 + capW + 0.05, W - 1.0, base, f);
    base = paragraph(c, rng, 1.0, W - 1.0, base - 0.75 * f.em, H - 1.2, f, 10 + int(rng() % 10));
    paragraph(c, rng, 1.0, W - 1.0, base + 0.5 * pitch, H - 1.0, f);
}

void columns(Canvas& c, Rng& rng, double W, double H) {
    headline(c, rng, 0.8, 1.6, 48 + int(rng() % 25), 6 + int(rng() % 3));
    c.rect(0.8, 1.8, W - 0.8, 1.8 + 0.012, kRule);
    const Face f = Face::of(8 + int(rng() % 2), false, Body);
    const double colW = (W - 1.6 - 0.6) / 3;
    for (int k = 0; k < 3; ++k) {
        const double x0 = 0.8 + k * (colW + 0.3);
        paragraph(c, rng, x0, x0 + colW, 2.0, H - 0.9, f);
        if (k) c.rect(x0 - 0.15, 2.0, x0 - 0.15 + 0.006, H - 0.9, kRule);
    }
}

void sparse(Canvas& c, Rng& rng, double W, double H) {
    const Face f = Face::of(12, false, Body);
    const int lines = 3 + int(rng() % 3);
    for (int i = 0; i < lines; ++i) {
        const double base = 1.5 + (H - 3) * (i + uniform(rng, 0.1, 0.6)) / lines, x0 = uniform(rng, 1.0, 2.5);
        textLine(c, rng, x0, x0 + uniform(rng, 2.5, W - x0 - 1.0), base, f);
    }
}

void table(Canvas& c, Rng& rng, double W, double H) {
    const Face body = Face::of(10, false, Body);
    paragraph(c, rng, 1.0, W - 1.0, 0.9, 1.8, body);
    const int cols = 5 + int(rng() % 3), rows = 24 + int(rng() % 8);
    const double x0 = 1.0, x1 = W - 1.0, y0 = 2.0, pitch = 0.3, thick = uniform(rng, 0.007, 0.012);
    const double cell = (x1 - x0) / cols;
    for (int r = 0; r <= rows; ++r) c.rect(x0, y0 + r * pitch, x1, y0 + r * pitch + thick, kRule);
    for (int k = 0; k <= cols; ++k)
        c.rect(x0 + k * cell, y0, x0 + k * cell + thick, y0 + rows * pitch + thick, kRule);
    const Face head = Face::of(10, true, Bold), digit = Face::of(9, false, Digit);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            // Digits stand on the rule below their cell, touching it, as in tight scanned tables.
            const double base = y0 + (r + 1) * pitch;
            double x = x0 + k * cell + 0.08;
            if (r == 0) {
                for (int i = 0; i < 4; ++i) x += capital(c, rng, x, base - 0.05, head.capHeight(), head);
                continue;
            }
            const int digits = 2 + int(rng() % 5);
            for (int i = 0; i < digits; ++i) x += capital(c, rng, x, base, digit.capHeight(), digit);
        }
}

void form(Canvas& c, Rng& rng, double W, double H) {
    headline(c, rng, 1.0, 1.2, 18, 10);
    const Face label = Face::of(8, false, Body), field = Face::of(11, false, Underlined);
    const double thick = 0.01;
    double y = 1.6;
    for (int row = 0; row < 6; ++row, y += 0.9) {
        const int boxes = 2 + int(rng() % 3);
        const double w = (W - 2.0) / boxes;
        for (int b = 0; b < boxes; ++b) {
            const double x0 = 1.0 + b * w;
            c.rect(x0, y, x0 + w, y + thick, kRule),
                c.rect(x0, y + 0.75, x0 + w + thick, y + 0.75 + thick, kRule);
            c.rect(x0, y, x0 + thick, y + 0.75, kMark), c.rect(x0 + w, y, x0 + w + thick, y + 0.75, kMark);
            // Half of the labels touch the box's top line with their ascenders.
            const double base = y + thick + 0.72 * label.em - (b % 2 ? 0.5 / c.yd : -0.02);
            textLine(c, rng, x0 + 0.05, x0 + std::min(w - 0.1, 1.6), base, label);
        }
    }
    // Underlined fields: the line runs just under the baseline, so descenders cross it.
    for (int i = 0; i < 6; ++i, y += 0.45) {
        const double base = y + 0.3;
        textLine(c, rng, 1.0, 1.0 + uniform(rng, 2.5, 5.5), base, field);
        c.rect(1.0, base + 0.08 * field.em, W - 1.0, base + 0.08 * field.em + 0.008, kRule);
    }
    for (int i = 0; i < 3; ++i, y += 0.35) dashedRule(c, 1.0, W - 1.0, y, thick);
    for (double x = 1.5; x < W - 1.0; x += 2.0)
        for (double yy = y; yy < H - 1.0; yy += 0.18)
            c.rect(x, yy, x + thick, std::min(H - 1.0, yy + 0.12), kMark);
}

void music(Canvas& c, Rng& rng, double W, double H) {
    headline(c, rng, 2.5, 1.1, 24, 8);
    const double sp = 0.075, line = 0.008, stem = 0.011;
    for (double top = 1.6; top + 5 * sp < H - 0.8; top += 0.95) {
        const double x0 = 0.8, x1 = W - 0.8;
        for (int l = 0; l < 5; ++l) c.rect(x0, top + l * sp, x1, top + l * sp + line, kRule);
        c.ellipse(x0 + 0.15, top + 2 * sp, 0.06, 3 * sp, kText, Music, 0.02); // a clef-like ring
        for (double bar = x0 + 1.8; bar < x1; bar += 1.7)
            c.rect(bar, top, bar + 0.012, top + 4 * sp + line, kText, Music);
        double x = x0 + 0.45;
        while (x < x1 - 0.5) {
            const int group = rng() % 3 == 0 ? 1 : 2 + int(rng() % 3);
            const bool up = rng() % 2;
            const double beamY =
                up ? top - uniform(rng, 0.5, 1.5) * sp : top + 4 * sp + uniform(rng, 0.5, 1.5) * sp;
            const double slope = uniform(rng, -0.6, 0.6) * sp;
            double first = x, lastX = x;
            for (int n = 0; n < group && x < x1 - 0.3; ++n, x += 0.28) {
                if (std::fmod(x - x0 - 1.8, 1.7) > 1.55) x += 0.2; // keep clear of bar lines
                if (n == 0) first = x;                             // the beam starts at the first stem
                const double cy = top + (int(rng() % 11) - 1) * sp / 2 + line / 2;
                const double rx = 0.65 * sp, ry = 0.5 * sp;
                c.ellipse(x + rx, cy, rx, ry, kText, Music);
                const double sx = up ? x + 2 * rx - stem : x;
                const double end = group > 1 ? beamY + slope * (x - first) / 0.28 / std::max(1, group - 1)
                                             : (up ? cy - 3.5 * sp : cy + 3.5 * sp);
                c.rect(sx, std::min(cy, end), sx + stem, std::max(cy, end), kText, Music);
                lastX = sx;
            }
            if (group > 1)
                c.band(first + (up ? 1.3 * sp - stem : 0), beamY - (up ? 0 : 0.45 * sp), lastX + stem,
                       beamY + slope - (up ? 0 : 0.45 * sp), 0.45 * sp, kText, Music);
            x += 0.2;
        }
    }
}

void halftone(Canvas& c, Rng& rng, double x0, double y0, double x1, double y1) {
    const double cell = 1.0 / 85, fx = uniform(rng, 2, 5), fy = uniform(rng, 2, 5);
    for (double y = y0; y < y1; y += cell)
        for (double x = x0; x < x1; x += cell) {
            const double u = (x - x0) / (x1 - x0), v = (y - y0) / (y1 - y0);
            const double tone = 0.5 + 0.45 * std::sin(fx * u + 1) * std::cos(fy * v);
            const double r = cell * std::sqrt(tone / std::numbers::pi) * 1.1;
            if (r * c.xd >= 0.5) c.ellipse(x + cell / 2, y + cell / 2, r, r, kText, Photo);
        }
}

void magazine(Canvas& c, Rng& rng, double W, double H) {
    headline(c, rng, 0.8, 1.7, 60 + int(rng() % 13), 7);
    const Face f = Face::of(9, false, Body);
    const double colW = (W - 1.6 - 0.3) / 2, mid = 0.8 + colW + 0.3;
    halftone(c, rng, 0.8, 2.1, 0.8 + colW, 4.6);
    paragraph(c, rng, 0.8, 0.8 + colW, 4.8, H - 3.2, f);
    // The reversed box: bold white type cut out of a black panel.
    c.rect(mid, 2.1, mid + colW, 3.1, kText, Reversed);
    headline(c, rng, mid + 0.15, 2.8, 28, 7, Reversed, 0);
    paragraph(c, rng, mid, mid + colW, 3.3, H - 3.2, f);
    dashedRule(c, 0.8, W - 0.8, H - 3.0, 0.01);
    const Face u = Face::of(11, false, Underlined);
    for (double base = H - 2.5; base < H - 0.9; base += 0.4) {
        textLine(c, rng, 0.8, 0.8 + uniform(rng, 2, 6), base, u);
        c.rect(0.8, base + 0.08 * u.em, W - 0.8, base + 0.08 * u.em + 0.008, kRule);
    }
}

// Specks of 0.003 to 0.009 inches where nothing else is within 0.08 inch (2 mm: farther than a
// period or a dot from its word), about three per square inch.
void specks(Canvas& c, Rng& rng, double W, double H) {
    const int count = int(3 * W * H);
    for (int i = 0, tries = 0; i < count && tries < 20 * count; ++tries) {
        const double x = uniform(rng, 0.2, W - 0.2), y = uniform(rng, 0.2, H - 0.2);
        const double w = uniform(rng, 0.003, 0.009), h = w * uniform(rng, 0.7, 1.4);
        const int a = c.px(x), b = c.py(y), e = std::max(a + 1, c.px(x + w)),
                  f = std::max(b + 1, c.py(y + h));
        const int mx = std::max(2, c.px(0.08)), my = std::max(2, c.py(0.08));
        if (!c.emptyAround(a - mx, b - my, e + mx, f + my)) continue;
        c.fillPixels(a, b, e, f, kSpeck, 0);
        ++i;
    }
}

// Widens a mask by rx pixels to each side and ry rows up and down.
std::vector<uint8_t> widen(const std::vector<uint8_t>& mask, int stride, int height, int rx, int ry) {
    std::vector<uint8_t> h(mask.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = mask.data() + std::size_t(y) * stride;
        uint8_t* t = h.data() + std::size_t(y) * stride;
        std::copy(src, src + stride, t);
        for (int k = 0; k < rx; ++k) {
            uint8_t carry = 0;
            for (int i = 0; i < stride; ++i) { // one pixel to the right
                const uint8_t v = t[i];
                t[i] = uint8_t(v | v >> 1 | carry);
                carry = uint8_t(v << 7);
            }
            carry = 0;
            for (int i = stride - 1; i >= 0; --i) { // one pixel to the left
                const uint8_t v = t[i];
                t[i] = uint8_t(v | v << 1 | carry);
                carry = uint8_t(v >> 7);
            }
        }
    }
    std::vector<uint8_t> out(mask.size(), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* o = out.data() + std::size_t(y) * stride;
        for (int k = std::max(0, y - ry); k <= std::min(height - 1, y + ry); ++k) {
            const uint8_t* t = h.data() + std::size_t(k) * stride;
            for (int i = 0; i < stride; ++i) o[i] |= t[i];
        }
    }
    return out;
}

} // namespace

TruthPage makeTruthPage(const TruthOptions& o) {
    Rng rng(o.seed * 7919u + uint32_t(o.kind) * 104729u + 17u);
    const int width = int(std::lround(o.widthInches * o.xDpi)),
              height = int(std::lround(o.heightInches * o.yDpi));
    Canvas c(width, height, o.xDpi, o.yDpi);
    const double W = o.widthInches, H = o.heightInches;
    switch (o.kind) {
    case Kind::Book:
        book(c, rng, W, H);
        break;
    case Kind::Columns:
        columns(c, rng, W, H);
        break;
    case Kind::Sparse:
        sparse(c, rng, W, H);
        break;
    case Kind::Table:
        table(c, rng, W, H);
        break;
    case Kind::Form:
        form(c, rng, W, H);
        break;
    case Kind::Music:
        music(c, rng, W, H);
        break;
    case Kind::Magazine:
        magazine(c, rng, W, H);
        break;
    }
    if (o.specks) specks(c, rng, W, H);

    TruthPage t;
    t.options = o;
    bench::Page& p = t.page;
    p.width = width, p.height = height, p.stride = (width + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(p.stride) * height;
    p.bits.assign(bytes, 0), p.rules.assign(bytes, 0), p.textMask.assign(bytes, 0), t.specks.assign(bytes, 0);
    std::vector<uint8_t> anyRule(bytes, 0);
    // Output pixel (x, y) shows canvas pixel (sx, sy): the turn undone in inches, stepped along x.
    const double a = o.degrees * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
    const double cx = width / 2.0, cy = height / 2.0, ratio = double(o.yDpi) / o.xDpi;
    auto source = [&](int x, int y, double& sx, double& sy) {
        const double u = x - cx, v = (y - cy) / o.yDpi;
        sx = cx + u * ca + v * sa * o.xDpi;
        sy = cy - u * sa * ratio + v * ca * o.yDpi;
    };
    for (int y = 0; y < height; ++y) {
        double sx, sy;
        source(0, y, sx, sy);
        const double dx = ca, dy = -sa * ratio;
        uint8_t* rows[5] = {&p.bits[std::size_t(y) * p.stride], &p.textMask[std::size_t(y) * p.stride],
                            &p.rules[std::size_t(y) * p.stride], &t.specks[std::size_t(y) * p.stride],
                            &anyRule[std::size_t(y) * p.stride]};
        for (int x = 0; x < width; ++x, sx += dx, sy += dy) {
            const int ix = int(std::floor(sx + 0.5)), iy = int(std::floor(sy + 0.5));
            if (ix < 0 || iy < 0 || ix >= width || iy >= height) continue;
            const uint8_t f = c.flags[std::size_t(iy) * width + ix];
            if (!f) continue;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            const int at = x / 8;
            rows[0][at] |= bit;
            if (f & kText)
                rows[1][at] |= bit;
            else if (f & kRule)
                rows[2][at] |= bit;
            else if (f & kSpeck)
                rows[3][at] |= bit;
            if (f & (kRule | kMark)) rows[4][at] |= bit;
        }
    }
    t.nearRules = widen(anyRule, p.stride, height, std::max(1, int(std::lround(o.xDpi / 50.0))),
                        std::max(1, int(std::lround(o.yDpi / 50.0))));
    t.text = labelComponents(p.textMask.data(), width, height, p.stride);
    t.speckParts = labelComponents(t.specks.data(), width, height, p.stride);
    t.textClass.assign(t.text.count, Body);
    std::vector<bool> seen(t.text.count, false);
    for (std::size_t y = 0; y + 1 < t.text.runs.rowStart.size(); ++y)
        for (uint32_t r = t.text.runs.rowStart[y]; r < t.text.runs.rowStart[y + 1]; ++r) {
            const uint32_t l = t.text.label[r];
            if (seen[l]) continue;
            seen[l] = true;
            double sx, sy;
            source(t.text.runs.x0[r], int(y), sx, sy);
            const int ix = std::clamp(int(std::floor(sx + 0.5)), 0, width - 1);
            const int iy = std::clamp(int(std::floor(sy + 0.5)), 0, height - 1);
            t.textClass[l] = c.cls[std::size_t(iy) * width + ix];
        }
    return t;
}

ImageDescriptor describeTruth(const TruthPage& truth, void* pixels) {
    ImageDescriptor d = bench::describePage(truth.page, pixels);
    d.XResolution = uint32_t(truth.options.xDpi) | NY_QUIET;
    d.YResolution = uint32_t(truth.options.yDpi);
    return d;
}

} // namespace ny::quality
