// Text for Linux: fontconfig turns a face name, weight and slant into a font file; FreeType turns
// the file's outlines into 1-bit glyphs.
//
// Sizing follows the system's logical fonts. A positive height asks for a character cell: the
// face's Windows ascent plus descent (OS/2 usWinAscent + usWinDescent, else the hhea ascender minus
// the descender), so the em is height x unitsPerEm / cell units, rounded to whole pixels, and the
// cell is the rounded ascent plus the rounded descent at that em (a pixel more or less than asked,
// at some heights, exactly as the system measures). A negative height is the em itself; 0 is the
// system font's 16-pixel cell. A width other than 0 stretches the face so that its average
// character width (OS/2 xAvgCharWidth) is that many pixels. Glyphs are hinted for monochrome
// output and rendered without grey levels, as the system draws text into 1-bit memory bitmaps. A
// line's width is the sum of the hinted advances plus the face's kerning pairs; its height is the
// cell. Underline and strike-out are bars across the line's width at the face's own positions.
// Glyphs are combined into the line's ink, and the ink into the caller's rows, a byte at a time:
// each destination byte takes the eight source bits that land on it, shifted into place, under a
// mask of the bits the span covers.
// A bold or italic request that the installed faces cannot meet is made up by emboldening or
// slanting the outlines. Escapement, orientation, character set, precision, quality and pitch are
// not used: every line is horizontal, single-byte Windows-1252 text, drawn without grey levels.
//
// The FreeType library, fontconfig's answers and the font files' bytes are process-wide and guarded
// by one mutex: a fontconfig match costs about a millisecond and reading a file more, while a face
// opened from bytes already in memory costs microseconds. Each font owns its FreeType face and its
// glyph cache, so a font is used by one thread at a time and different fonts never meet. A
// deleted font is kept, glyphs and all, for the next request of the same font (IdleFonts).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ny::platform {
namespace posix {
uint8_t* bitmapBits(BitmapHandle bitmap, BitmapRecord* record);
}

namespace {

// The system font: a bold 16-pixel cell, as on the modules' home platform.
constexpr int32_t SystemCell = 16;
constexpr FontDescription systemFont{SystemCell, 7, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0x22, "System"};
// Cells beyond this are refused (FreeType's sizes stop at 65535 pixels per em).
constexpr int32_t LargestCell = 16384;

// Windows-1252 characters 0x80-0x9F as Unicode; the rest of the code page is Latin-1.
constexpr uint16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t unicodeOf(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : c;
}

struct FontFile {
    std::shared_ptr<const std::vector<uint8_t>> bytes; // shared with every match of the same file
    int index = 0;
    bool embolden = false; // the request was bold and the face is not
    bool oblique = false;  // the request was italic and the face is upright
};

// What every font shares: the FreeType library, fontconfig's answers, the files' bytes.
class Fonts {
  public:
    static Fonts& instance() {
        static Fonts fonts;
        return fonts;
    }

    // A face for the request, its file kept alive by `file`; null when nothing can be opened.
    FT_Face open(const char* family, int32_t weight, bool italic, std::shared_ptr<const FontFile>& file) {
        std::lock_guard lock(mutex_);
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        const std::string key = std::string(family) + '\n' + std::to_string(weight) + (italic ? "i" : "r");
        auto found = matches_.find(key);
        if (found == matches_.end()) {
            // Every face name a caller ever asked for stays known; beyond a few hundred (a host
            // passing names from its users) the answers are forgotten and looked up again. Open
            // fonts keep their own file alive.
            if (matches_.size() >= MaxMatches) matches_.clear();
            found = matches_.emplace(key, match(family, weight, italic)).first;
        }
        file = found->second;
        if (!file) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library_, file->bytes->data(), FT_Long(file->bytes->size()), file->index,
                               &face) != 0)
            return nullptr;
        return face;
    }

    void close(FT_Face face) {
        std::lock_guard lock(mutex_);
        FT_Done_Face(face);
    }

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

  private:
    Fonts() = default;
    ~Fonts() {
        if (config_) FcConfigDestroy(config_);
        if (library_) FT_Done_FreeType(library_);
    }

    std::shared_ptr<const FontFile> match(const char* family, int32_t weight, bool italic) {
        if (!config_) config_ = FcInitLoadConfigAndFonts();
        if (!config_) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return nullptr;
        if (*family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        const int fcWeight = FcWeightFromOpenType(std::clamp(weight, 1, 1000));
        FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* best = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        if (!best) return nullptr;
        std::shared_ptr<const FontFile> answer;
        FcChar8* path = nullptr;
        int index = 0, bestWeight = FC_WEIGHT_REGULAR, bestSlant = FC_SLANT_ROMAN;
        if (FcPatternGetString(best, FC_FILE, 0, &path) == FcResultMatch) {
            FcPatternGetInteger(best, FC_INDEX, 0, &index);
            FcPatternGetInteger(best, FC_WEIGHT, 0, &bestWeight);
            FcPatternGetInteger(best, FC_SLANT, 0, &bestSlant);
            auto file = std::make_shared<FontFile>();
            file->index = index;
            file->embolden = weight >= 600 && bestWeight < FC_WEIGHT_DEMIBOLD;
            file->oblique = italic && bestSlant == FC_SLANT_ROMAN;
            if (readFile(reinterpret_cast<const char*>(path), file->bytes)) answer = std::move(file);
        }
        FcPatternDestroy(best);
        return answer;
    }

    // A file's bytes, read once and shared by every match that names it.
    bool readFile(const char* path, std::shared_ptr<const std::vector<uint8_t>>& out) {
        auto found = files_.find(path);
        if (found == files_.end()) {
            std::vector<uint8_t> bytes;
            if (std::FILE* f = std::fopen(path, "rb")) {
                uint8_t buffer[65536];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                    bytes.insert(bytes.end(), buffer, buffer + n);
                std::fclose(f);
            }
            found =
                files_.emplace(path, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))).first;
        }
        out = found->second;
        return !out->empty();
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::string, std::shared_ptr<const FontFile>> matches_;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
    static constexpr std::size_t MaxMatches = 512;
};

// One character as drawn: its advance and its 1-bit picture (1 = ink, leftmost pixel in the most
// significant bit), placed relative to the pen on the baseline.
struct Glyph {
    bool ready = false;
    uint32_t index = 0;
    int32_t advance = 0;
    int32_t left = 0, top = 0;
    int32_t width = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bits;
};

struct Font {
    std::string key; // what the font was made from, but for the bars (see IdleFonts)
    FT_Face face = nullptr;
    std::shared_ptr<const FontFile> file;
    int32_t cell = 0, ascent = 0;
    bool underline = false, strikeOut = false;
    int32_t underlineTop = 0, underlineRows = 0, strikeTop = 0, strikeRows = 0; // rows from the cell's top
    std::array<Glyph, 256> glyphs;
    std::size_t glyphBytes = 0; // the glyph pictures made so far

    ~Font() {
        if (face) Fonts::instance().close(face);
    }

    const Glyph& glyph(uint8_t c) {
        Glyph& g = glyphs[c];
        if (g.ready) return g;
        g.ready = true;
        g.index = FT_Get_Char_Index(face, unicodeOf(c));
        const FT_Int32 flags =
            FT_LOAD_TARGET_MONO | (file->embolden || file->oblique ? FT_LOAD_NO_BITMAP : 0);
        if (FT_Load_Glyph(face, g.index, flags) != 0) return g;
        FT_GlyphSlot slot = face->glyph;
        if (file->oblique) FT_GlyphSlot_Oblique(slot);
        if (file->embolden) FT_GlyphSlot_Embolden(slot);
        g.advance = int32_t((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
        const FT_Bitmap& b = slot->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.width == 0 || b.rows == 0) return g;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int32_t(b.width);
        g.rows = int32_t(b.rows);
        g.pitch = (g.width + 7) / 8;
        g.bits.resize(std::size_t(g.pitch) * g.rows);
        glyphBytes += g.bits.size();
        for (int32_t y = 0; y < g.rows; ++y) {
            const uint8_t* src = b.buffer + (b.pitch >= 0 ? y : y - g.rows + 1) * b.pitch;
            std::memcpy(g.bits.data() + std::size_t(y) * g.pitch, src, std::size_t(g.pitch));
        }
        return g;
    }

    // Calls visit(glyph, pen) for each character, the pen counted from the cell's left edge;
    // returns the line's width.
    template <class Visit>
    int32_t layOut(const char* text, int length, Visit&& visit) {
        const bool kerning = FT_HAS_KERNING(face);
        int32_t pen = 0;
        uint32_t previous = 0;
        for (int i = 0; i < length; ++i) {
            const Glyph& g = glyph(uint8_t(text[i]));
            if (kerning && previous && g.index) {
                FT_Vector delta{0, 0};
                if (FT_Get_Kerning(face, previous, g.index, FT_KERNING_DEFAULT, &delta) == 0)
                    pen += int32_t((delta.x + 32) >> 6);
            }
            visit(g, pen);
            pen += g.advance;
            previous = g.index;
        }
        return pen;
    }
};

// Fonts their callers deleted, kept for the next request of the same face, weight, style and size:
// a batch stamps every page in the same font, and making one (opening and sizing the face,
// running its hinting programs, rendering its glyphs) costs far more than drawing a line with it.
// The most recently deleted are kept, at most MaxFonts of them and none whose glyphs take more
// than MaxGlyphBytes; a font is handed to one caller at a time. Underline and strike-out are
// set afresh for each caller: they change no glyph.
class IdleFonts {
  public:
    static IdleFonts& instance() {
        static IdleFonts idle;
        return idle;
    }

    std::unique_ptr<Font> take(const std::string& key) {
        std::lock_guard lock(mutex_);
        for (auto i = fonts_.begin(); i != fonts_.end(); ++i)
            if ((*i)->key == key) {
                std::unique_ptr<Font> font = std::move(*i);
                fonts_.erase(i);
                return font;
            }
        return nullptr;
    }

    void give(std::unique_ptr<Font> font) {
        if (font->glyphBytes > MaxGlyphBytes) return;
        std::unique_ptr<Font> oldest;
        std::lock_guard lock(mutex_);
        fonts_.insert(fonts_.begin(), std::move(font));
        if (fonts_.size() > MaxFonts) {
            oldest = std::move(fonts_.back());
            fonts_.pop_back();
        }
    }

  private:
    // Made after the shared fonts and so closed before them.
    IdleFonts() { Fonts::instance(); }

    static constexpr std::size_t MaxFonts = 16, MaxGlyphBytes = std::size_t(1) << 20;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Font>> fonts_; // the most recently deleted first
};

// units x numerator / denominator, rounded half away from zero (denominator positive).
int32_t scaled(int32_t units, int32_t numerator, int32_t denominator) {
    const int64_t product = int64_t(units) * numerator;
    return int32_t((2 * product + (product >= 0 ? denominator : -denominator)) / (2 * int64_t(denominator)));
}

// Rows of 1-bit pictures, leftmost pixel in the most significant bit, handled a byte at a time.

// The bits of byte k that lie in the span of bits from ... to - 1.
uint8_t spanMask(int64_t from, int64_t to, int64_t k) {
    const int64_t lo = std::max<int64_t>(from - 8 * k, 0), hi = std::min<int64_t>(to - 8 * k, 8);
    return lo >= hi ? 0 : uint8_t((0xFF >> lo) & (0xFF << (8 - hi)));
}

// The eight bits of a row of n bytes from bit `at` on; bits before and past the row are 0.
uint8_t bitsAt(const uint8_t* row, int64_t n, int64_t at) {
    const int64_t i = at >> 3; // rounds down below zero too
    const unsigned high = i >= 0 && i < n ? row[i] : 0, low = i + 1 >= 0 && i + 1 < n ? row[i + 1] : 0;
    return uint8_t((high << 8 | low) << (at & 7) >> 8);
}

// Sets (or clears) the bits from ... to - 1 of a row: the partial end bytes under a mask, the
// whole bytes between them at once.
void fillBits(uint8_t* row, int64_t from, int64_t to, bool set) {
    if (from >= to) return;
    const int64_t first = from >> 3, last = (to - 1) >> 3;
    auto merge = [&](int64_t k) {
        const uint8_t m = spanMask(from, to, k);
        row[k] = set ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m);
    };
    merge(first);
    if (last == first) return;
    if (last > first + 1) std::memset(row + first + 1, set ? 0xFF : 0x00, std::size_t(last - first - 1));
    merge(last);
}

// Bit p of `row`, for p in from ... to - 1, takes bit p - shift of `source` (n bytes, holding
// every bit the span needs): set where the source is set (or, with set false, cleared there); the
// other bits keep their value. The end bytes are merged under a mask; each byte between them is
// made of two neighbouring source bytes.
void markBits(uint8_t* row, int64_t from, int64_t to, const uint8_t* source, int64_t n, int64_t shift,
              bool set) {
    if (from >= to) return;
    const int64_t first = from >> 3, last = (to - 1) >> 3;
    auto merge = [&](int64_t k, uint8_t m) { row[k] = set ? uint8_t(row[k] | m) : uint8_t(row[k] & ~m); };
    merge(first, uint8_t(spanMask(from, to, first) & bitsAt(source, n, 8 * first - shift)));
    if (last == first) return;
    const int up = int((8 * (first + 1) - shift) & 7);
    const uint8_t* s = source + ((8 * (first + 1) - shift) >> 3);
    for (int64_t k = first + 1; k < last; ++k, ++s)
        merge(k, up ? uint8_t(s[0] << up | s[1] >> (8 - up)) : s[0]);
    merge(last, uint8_t(spanMask(from, to, last) & bitsAt(source, n, 8 * last - shift)));
}

// The ink of a line: a 1-bit picture (1 = ink) of the columns left ... left + width - 1 counted
// from the cell's left edge (glyphs may overhang the cell) and the rows of the cell.
struct InkMask {
    int32_t left = 0, width = 0, height = 0, rowBytes = 0, lineWidth = 0;
    std::vector<uint8_t> bits;

    uint8_t* row(int32_t y) { return bits.data() + std::size_t(y) * rowBytes; }
    const uint8_t* row(int32_t y) const { return bits.data() + std::size_t(y) * rowBytes; }
};

InkMask inkOf(Font& font, const char* text, int length) {
    InkMask mask;
    int32_t lo = 0, hi = 0;
    mask.lineWidth = font.layOut(text, length, [&](const Glyph& g, int32_t pen) {
        if (g.bits.empty()) return;
        lo = std::min(lo, pen + g.left);
        hi = std::max(hi, pen + g.left + g.width);
    });
    hi = std::max(hi, mask.lineWidth);
    mask.left = lo;
    mask.width = hi - lo;
    mask.height = font.cell;
    mask.rowBytes = (mask.width + 7) / 8;
    mask.bits.assign(std::size_t(mask.rowBytes) * mask.height, 0);
    font.layOut(text, length, [&](const Glyph& g, int32_t pen) {
        const int32_t at = pen + g.left - lo; // the mask column of the glyph's first
        for (int32_t gy = 0; gy < g.rows; ++gy) {
            const int32_t y = font.ascent - g.top + gy;
            if (y < 0 || y >= mask.height) continue;
            markBits(mask.row(y), at, at + g.width, g.bits.data() + std::size_t(gy) * g.pitch, g.pitch, at,
                     true);
        }
    });
    auto bar = [&](int32_t top, int32_t rows) {
        for (int32_t y = std::max(top, 0); y < std::min(top + rows, mask.height); ++y)
            fillBits(mask.row(y), -lo, mask.lineWidth - lo, true);
    };
    if (font.underline) bar(font.underlineTop, font.underlineRows);
    if (font.strikeOut) bar(font.strikeTop, font.strikeRows);
    return mask;
}

// Colours as the pixels of a device-dependent bitmap of each depth: 1 bit white or black (set is
// white), 4 and 8 bits the index of the nearest of the sixteen standard colours, 16 bits 5-5-5,
// 24 and 32 bits blue, green, red (and 0).
constexpr uint32_t standardColours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                          0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                          0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

uint32_t distance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

uint32_t devicePixel(uint32_t colour, int depth) {
    const uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    switch (depth) {
    case 1:
        return distance(colour, 0xFFFFFF) < distance(colour, 0) ? 1 : 0;
    case 4:
    case 8: {
        uint32_t best = 0;
        for (uint32_t i = 1; i < 16; ++i)
            if (distance(colour, standardColours[i]) < distance(colour, standardColours[best])) best = i;
        return best;
    }
    case 16:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default:
        return r << 16 | g << 8 | b;
    }
}

void putPixel(uint8_t* row, int32_t x, int depth, uint32_t value) {
    switch (depth) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = value ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        break;
    }
    case 4: {
        uint8_t& byte = row[x >> 1];
        byte = x & 1 ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | value << 4);
        break;
    }
    case 8:
        row[x] = uint8_t(value);
        break;
    case 16:
        row[2 * x] = uint8_t(value), row[2 * x + 1] = uint8_t(value >> 8);
        break;
    case 24:
        row[3 * x] = uint8_t(value), row[3 * x + 1] = uint8_t(value >> 8),
                row[3 * x + 2] = uint8_t(value >> 16);
        break;
    default:
        for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(value >> 8 * i);
    }
}

// Pixels from ... to - 1 of a row set to one value.
void fillPixels(uint8_t* row, int64_t from, int64_t to, int depth, uint32_t value) {
    if (depth == 1) {
        fillBits(row, from, to, value != 0);
    } else if (depth == 8) {
        if (from < to) std::memset(row + from, int(value), std::size_t(to - from));
    } else {
        for (int64_t px = from; px < to; ++px) putPixel(row, int32_t(px), depth, value);
    }
}

// Pixels from ... to - 1 of a row set to `value` where bit p - shift of the mask row (n bytes) is
// set; whole bytes of the mask without ink are skipped.
void inkPixels(uint8_t* row, int64_t from, int64_t to, const uint8_t* mask, int64_t n, int64_t shift,
               int depth, uint32_t value) {
    if (depth == 1) return markBits(row, from, to, mask, n, shift, value != 0);
    if (from >= to) return;
    for (int64_t k = (from - shift) >> 3; k <= (to - 1 - shift) >> 3; ++k) {
        if (!mask[k]) continue;
        const int64_t first = std::max(from, 8 * k + shift), last = std::min(to, 8 * k + 8 + shift);
        for (int64_t px = first; px < last; ++px)
            if (mask[k] >> (7 - (px - shift - 8 * k)) & 1) putPixel(row, int32_t(px), depth, value);
    }
}

FontHandle createFont(const FontDescription& description) {
    if (description.height < -LargestCell || description.height > LargestCell || description.width < 0 ||
        description.width > LargestCell)
        return nullptr;
    char family[sizeof description.faceName + 1] = {};
    std::memcpy(family, description.faceName, sizeof description.faceName);
    const int32_t weight = description.weight ? description.weight : 400;
    const std::string key = std::string(family) + '\n' + std::to_string(weight) +
                            (description.italic ? "i " : "r ") + std::to_string(description.height) + 'x' +
                            std::to_string(description.width);
    if (std::unique_ptr<Font> idle = IdleFonts::instance().take(key)) {
        idle->underline = description.underline != 0;
        idle->strikeOut = description.strikeOut != 0;
        return idle.release();
    }
    auto font = std::make_unique<Font>();
    font->key = key;
    font->face = Fonts::instance().open(family, weight, description.italic != 0, font->file);
    if (!font->face) return nullptr;
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face)) return nullptr;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int32_t upem = face->units_per_EM;
    int32_t ascentUnits = face->ascender, cellUnits = face->ascender - face->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
        ascentUnits = os2->usWinAscent, cellUnits = os2->usWinAscent + os2->usWinDescent;
    if (cellUnits <= 0) ascentUnits = upem * 4 / 5, cellUnits = upem;

    // The em in whole pixels, as the system sizes its fonts: a cell height h gives the em
    // h x unitsPerEm / cell units, rounded; the cell is then the rounded ascent plus the rounded
    // descent at that em, which may differ from h by a pixel (a 24-pixel request of Arial measures
    // 23, a 50-pixel one 51, on both targets).
    const int32_t requested = description.height ? description.height : SystemCell;
    const int32_t em = requested > 0 ? std::max(1, scaled(upem, requested, cellUnits)) : -requested;
    int32_t emWidth = em;
    if (description.width > 0 && os2 && os2->xAvgCharWidth > 0)
        emWidth = std::max(1, scaled(upem, description.width, os2->xAvgCharWidth));
    if (em > 0xFFFF || emWidth > 0xFFFF ||
        FT_Set_Char_Size(face, FT_F26Dot6(emWidth) * 64, FT_F26Dot6(em) * 64, 72, 72) != 0)
        return nullptr;

    font->ascent = scaled(ascentUnits, em, upem);
    font->cell = std::max(1, font->ascent + scaled(cellUnits - ascentUnits, em, upem));
    font->underline = description.underline != 0;
    font->strikeOut = description.strikeOut != 0;
    // Bars: at least one row; underline below the baseline, strike-out above it.
    int32_t underlinePos = face->underline_position, underlineSize = face->underline_thickness;
    if (underlineSize <= 0) underlinePos = -upem / 10, underlineSize = upem / 20;
    font->underlineRows = std::max(1, scaled(underlineSize, em, upem));
    font->underlineTop = font->ascent - scaled(underlinePos, em, upem) - font->underlineRows / 2;
    int32_t strikePos = os2 ? os2->yStrikeoutPosition : 0, strikeSize = os2 ? os2->yStrikeoutSize : 0;
    if (strikeSize <= 0) strikePos = ascentUnits / 3, strikeSize = underlineSize;
    font->strikeRows = std::max(1, scaled(strikeSize, em, upem));
    font->strikeTop = font->ascent - scaled(strikePos, em, upem);
    return font.release();
}

bool measureLine(FontHandle handle, const char* text, int length, TextExtent* out) {
    auto* font = static_cast<Font*>(handle);
    if (!font || !out || length < 0 || (length > 0 && !text)) return false;
    out->width = font->layOut(text, length, [](const Glyph&, int32_t) {});
    out->height = font->cell;
    return true;
}

bool renderLine(FontHandle handle, int32_t x, const char* text, int length, int32_t width, int32_t height,
                uint8_t* bits) {
    auto* font = static_cast<Font*>(handle);
    if (!font || !bits || length < 0 || (length > 0 && !text) || width <= 0 || width % 32 || height <= 0)
        return false;
    const InkMask mask = inkOf(*font, text, length);
    const int32_t rowBytes = width / 8;
    const int32_t rows = std::min(height, mask.height);
    const int32_t cellFrom = std::max(x, 0);
    const int32_t cellTo = int32_t(std::min<int64_t>(width, int64_t(x) + mask.lineWidth));
    // Mask column mx lands on pixel x + mask.left + mx.
    const int64_t origin = int64_t(x) + mask.left;
    const int32_t inkFrom = int32_t(std::max<int64_t>(0, -origin));
    const int32_t inkTo = int32_t(std::min<int64_t>(mask.width, width - origin));
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = bits + std::size_t(y) * rowBytes;
        fillBits(row, cellFrom, cellTo, true);
        markBits(row, origin + inkFrom, origin + inkTo, mask.row(y), mask.rowBytes, origin, false);
    }
    return true;
}

bool drawLine(BitmapHandle bitmap, FontHandle handle, int32_t x, int32_t y, const char* text, int length,
              uint32_t textColour, uint32_t backColour, bool transparent) {
    auto* font = static_cast<Font*>(handle);
    BitmapRecord record{};
    uint8_t* bits = posix::bitmapBits(bitmap, &record);
    if (!font || !bits || length < 0 || (length > 0 && !text)) return false;
    const int depth = record.bitsPixel * record.planes;
    const InkMask mask = inkOf(*font, text, length);
    const uint32_t ink = devicePixel(textColour, depth), back = devicePixel(backColour, depth);
    const int64_t top = std::max<int64_t>(y, 0),
                  bottom = std::min<int64_t>(record.height, int64_t(y) + mask.height);
    const int64_t left = int64_t(x) + mask.left; // the pixel of mask column 0
    const int64_t cellFrom = std::max<int64_t>(x, 0),
                  cellTo = std::min<int64_t>(record.width, int64_t(x) + mask.lineWidth);
    const int64_t inkFrom = std::max<int64_t>(left, 0),
                  inkTo = std::min<int64_t>(record.width, left + mask.width);
    for (int64_t py = top; py < bottom; ++py) {
        uint8_t* row = bits + std::size_t(py) * record.widthBytes;
        const uint8_t* inkRow = mask.row(int32_t(py - y));
        if (!transparent) fillPixels(row, cellFrom, cellTo, depth, back);
        inkPixels(row, inkFrom, inkTo, inkRow, mask.rowBytes, left, depth, ink);
    }
    return true;
}

// No exception leaves the text services: a failure of memory is a failed call.
template <class R, class F>
R guarded(R failed, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

} // namespace

bool systemFontDescription(FontDescription* out) {
    if (!out) return false;
    *out = systemFont;
    return true;
}

FontHandle fontCreate(const FontDescription& description) {
    return guarded<FontHandle>(nullptr, [&] { return createFont(description); });
}

void fontDelete(FontHandle font) {
    if (font) IdleFonts::instance().give(std::unique_ptr<Font>(static_cast<Font*>(font)));
}

bool textExtent(FontHandle font, const char* text, int length, TextExtent* out) {
    return guarded(false, [&] { return measureLine(font, text, length, out); });
}

bool textRender(FontHandle font, int32_t x, const char* text, int length, int32_t width, int32_t height,
                uint8_t* bits) {
    return guarded(false, [&] { return renderLine(font, x, text, length, width, height, bits); });
}

bool textDraw(BitmapHandle bitmap, FontHandle font, int32_t x, int32_t y, const char* text, int length,
              uint32_t textColour, uint32_t backColour, bool transparent) {
    return guarded(false, [&] {
        return drawLine(bitmap, font, x, y, text, length, textColour, backColour, transparent);
    });
}

} // namespace ny::platform
