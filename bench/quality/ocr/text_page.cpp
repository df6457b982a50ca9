// The page is set on an 8-bit coverage canvas (FreeType's anti-aliased glyphs, 255 full ink) and
// made 1-bit at half coverage, as a scanner's fixed threshold would; the grey kind keeps the levels
// instead, on paper whose light falls off. Words come from the text file in its order from a
// place the seed picks; words with bytes outside printable ASCII, and marks with no letter or digit
// (rows of dashes), are left out, as no reader should be asked to spell them.
#include "bench/quality/ocr/text_page.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ny::quality {
namespace {

const char* const kTextFiles[] = {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                                  "/usr/share/common-licenses/GFDL-1.3"};
const char* const kFontFolders[] = {"/usr/share/fonts/truetype/liberation2/",
                                    "/usr/share/fonts/truetype/liberation/"};

constexpr double kMarginInches = 0.8;
constexpr double kLineSpacing = 1.25; // body lines, in body sizes
constexpr double kTurnDegrees = 3.0;  // the turned kind
constexpr double kRuleThicknessPt = 0.75;
constexpr int kLinesPerRuledRow = 2; // a rule under every second line
constexpr double kSpecksPerSquareInch = 40;
constexpr double kSpeckLargestMm = 0.3; // above this a speck would be a period

std::string pickTextFile(const std::string& given) {
    if (!given.empty()) return given;
    for (const char* f : kTextFiles)
        if (std::filesystem::exists(f)) return f;
    return "";
}

std::string pickFont(const char* name) {
    for (const char* folder : kFontFolders) {
        const std::string path = std::string(folder) + name;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

bool plainWord(const std::string& w) {
    bool alnum = false;
    for (unsigned char c : w) {
        if (c < 33 || c > 126) return false;
        alnum = alnum || std::isalnum(c);
    }
    return alnum && w.size() <= 18;
}

std::vector<std::string> wordsOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        if (plainWord(w)) words.push_back(w);
    return words;
}

// Letters only, the first one capital: a headline's word.
std::string headlineWord(const std::string& w) {
    std::string out;
    for (unsigned char c : w)
        if (std::isalpha(c)) out += char(out.empty() ? std::toupper(c) : std::tolower(c));
    return out;
}

struct Canvas {
    int width, height;
    std::vector<uint8_t> cover; // 255: full ink
    void put(int x, int y, uint8_t v) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t& c = cover[std::size_t(y) * width + x];
        c = std::max(c, v);
    }
    void fill(int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                cover[std::size_t(y) * width + x] = 255;
    }
};

class Typesetter {
  public:
    Typesetter(FT_Face face, int points, int dpi) : face_(face) {
        FT_Set_Char_Size(face_, 0, points * 64, dpi, dpi);
        ascender_ = int(face_->size->metrics.ascender >> 6);
        descender_ = int(-face_->size->metrics.descender >> 6);
        space_ = advance(" ");
    }
    int advance(const std::string& word) {
        int x = 0;
        for (unsigned char c : word)
            if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0) x += int(face_->glyph->advance.x >> 6);
        return x;
    }
    // Draws `word` with its baseline at `baseline`, from `x`; returns the pen after it.
    int draw(Canvas& canvas, const std::string& word, int x, int baseline) {
        for (unsigned char c : word) {
            if (FT_Load_Char(face_, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap& b = g->bitmap;
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned col = 0; col < b.width; ++col)
                    canvas.put(x + g->bitmap_left + int(col), baseline - g->bitmap_top + int(r),
                               b.buffer[r * unsigned(b.pitch) + col]);
            x += int(g->advance.x >> 6);
        }
        return x;
    }
    int ascender_, descender_, space_;

  private:
    FT_Face face_;
};

// The canvas turned clockwise by `degrees` about its centre, sampled bilinearly.
Canvas turned(const Canvas& in, double degrees) {
    Canvas out{in.width, in.height, std::vector<uint8_t>(in.cover.size(), 0)};
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = in.width / 2.0, cy = in.height / 2.0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // The source point: the output point turned back (counter-clockwise on the screen).
            const double dx = x - cx, dy = y - cy;
            const double sx = cx + c * dx + s * dy, sy = cy - s * dx + c * dy;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= in.width || y0 + 1 >= in.height) continue;
            const double fx = sx - x0, fy = sy - y0;
            const uint8_t* p = &in.cover[std::size_t(y0) * in.width + x0];
            const double v = (p[0] * (1 - fx) + p[1] * fx) * (1 - fy) +
                             (p[in.width] * (1 - fx) + p[in.width + 1] * fx) * fy;
            out.cover[std::size_t(y) * out.width + x] = uint8_t(std::lround(v));
        }
    return out;
}

} // namespace

const char* textKindName(TextKind kind) {
    static const char* const names[] = {"plain", "turned", "ruled", "speckled", "grey"};
    return names[int(kind)];
}

TextPage makeTextPage(const TextPageOptions& o) {
    TextPage t;
    t.options = o;
    const std::string file = pickTextFile(o.textFile);
    const std::string serif = pickFont("LiberationSerif-Regular.ttf"),
                      bold = pickFont("LiberationSans-Bold.ttf");
    if (file.empty() || serif.empty() || bold.empty()) {
        t.error = "no text file or no Liberation faces (fonts-liberation2)";
        return t;
    }
    const std::vector<std::string> words = wordsOf(file);
    if (words.size() < 400) {
        t.error = file + ": too few words";
        return t;
    }
    FT_Library library;
    FT_Face bodyFace, headFace;
    if (FT_Init_FreeType(&library) != 0) {
        t.error = "FreeType could not start";
        return t;
    }
    if (FT_New_Face(library, serif.c_str(), 0, &bodyFace) != 0 ||
        FT_New_Face(library, bold.c_str(), 0, &headFace) != 0) {
        FT_Done_FreeType(library);
        t.error = "the Liberation faces could not be opened";
        return t;
    }
    const int dpi = o.dpi;
    Canvas canvas{int(std::lround(o.widthInches * dpi)), int(std::lround(o.heightInches * dpi)), {}};
    canvas.cover.assign(std::size_t(canvas.width) * canvas.height, 0);
    const int margin = int(std::lround(kMarginInches * dpi));
    const int right = canvas.width - margin, bottom = canvas.height - margin;
    std::mt19937 random(o.seed);
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, words.size() / 2)(random);

    // The headline: four words of letters, on as many lines as they need.
    Typesetter head(headFace, int(o.headlinePoints), dpi);
    int baseline = margin + head.ascender_, x = margin;
    while (t.headline.size() < 4 && at < words.size()) {
        const std::string w = headlineWord(words[at++]);
        if (w.size() < 3) continue;
        const int width = head.advance(w);
        if (x > margin && x + width > right) x = margin, baseline += head.ascender_ + head.descender_;
        x = head.draw(canvas, w, x, baseline) + head.space_;
        t.text += (t.headline.empty() ? "" : " ") + w;
        t.headline.push_back(w);
    }
    t.text += "\n";

    // The body, line by line until the bottom margin.
    Typesetter body(bodyFace, int(o.bodyPoints), dpi);
    const int lineStep = int(std::lround(kLineSpacing * o.bodyPoints / 72.0 * dpi));
    baseline += head.descender_ + lineStep + body.ascender_ / 2;
    const int ruleThickness = std::max(1, int(std::lround(kRuleThicknessPt / 72.0 * dpi)));
    const int textTop = baseline - body.ascender_;
    int lines = 0;
    while (baseline + body.descender_ <= bottom && at < words.size()) {
        std::string line;
        x = margin;
        while (at < words.size()) {
            const int width = body.advance(words[at]);
            if (x > margin && x + width > right) break;
            x = body.draw(canvas, words[at], x, baseline) + body.space_;
            line += (line.empty() ? "" : " ") + words[at++];
        }
        t.text += line + "\n";
        ++lines;
        if (o.kind == TextKind::Ruled && lines % kLinesPerRuledRow == 0) {
            // Just below the baseline, as on a form: letters stand on the rule, descenders cross it.
            const int y = baseline + body.descender_ / 4;
            canvas.fill(margin - dpi / 10, y, right + dpi / 10, y + ruleThickness);
        }
        baseline += lineStep;
    }
    if (o.kind == TextKind::Ruled) {
        // The grid's frame and its column rules, outside the text.
        const int top = textTop - lineStep / 2, end = baseline - lineStep + body.descender_ + lineStep / 3;
        canvas.fill(margin - dpi / 10, top, right + dpi / 10, top + ruleThickness);
        canvas.fill(margin - dpi / 10, end, right + dpi / 10, end + ruleThickness);
        for (int rx : {margin - dpi / 10, right + dpi / 10 - ruleThickness})
            canvas.fill(rx, top, rx + ruleThickness, end + ruleThickness);
    }
    FT_Done_Face(bodyFace);
    FT_Done_Face(headFace);
    FT_Done_FreeType(library);

    if (o.kind == TextKind::Turned) canvas = turned(canvas, kTurnDegrees);
    if (o.kind == TextKind::Speckled) {
        const double mmPerPixel = 25.4 / dpi;
        const int largest = std::max(1, int(kSpeckLargestMm / mmPerPixel));
        const int count = int(kSpecksPerSquareInch * o.widthInches * o.heightInches);
        std::uniform_int_distribution<int> px(0, canvas.width - 1), py(0, canvas.height - 1),
            size(1, largest);
        for (int i = 0; i < count; ++i) {
            const int sx = px(random), sy = py(random), w = size(random), h = size(random);
            canvas.fill(sx, sy, sx + w, sy + h);
        }
    }

    nyvorn::cli::Page& page = t.page;
    page.allocate(canvas.width, canvas.height, o.kind == TextKind::Grey ? 8 : 1);
    page.xDpi = page.yDpi = uint32_t(dpi);
    if (o.kind == TextKind::Grey) {
        // Paper from 235 at the top left to 95 at the bottom right (darker there than the ink's
        // half level at the top), ink at 20, noise of a few levels.
        std::normal_distribution<double> noise(0, 4);
        const double diagonal = std::hypot(canvas.width, canvas.height);
        for (int y = 0; y < canvas.height; ++y) {
            uint8_t* row = page.row(y);
            for (int x = 0; x < canvas.width; ++x) {
                const double paper = 235 - 140 * std::hypot(x, y) / diagonal;
                const double c = canvas.cover[std::size_t(y) * canvas.width + x] / 255.0;
                row[x] = uint8_t(std::clamp(paper - c * (paper - 20) + noise(random), 0.0, 255.0));
            }
        }
    } else {
        for (int y = 0; y < canvas.height; ++y) {
            uint8_t* row = page.row(y);
            const uint8_t* c = &canvas.cover[std::size_t(y) * canvas.width];
            for (int x = 0; x < canvas.width; ++x)
                if (c[x] >= 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return t;
}

} // namespace ny::quality
