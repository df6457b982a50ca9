#include "platform/posix/font.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>

#include "platform/posix/code_page.h"

namespace ny::platform::posix {
namespace {

// units x numerator / denominator, rounded half away from zero (denominator positive).
int32_t scaled(int32_t units, int32_t numerator, int32_t denominator) {
    const int64_t product = int64_t(units) * numerator;
    return int32_t((2 * product + (product >= 0 ? denominator : -denominator)) / (2 * int64_t(denominator)));
}

} // namespace

Font::~Font() {
    if (face) Fonts::instance().close(face);
}

const Glyph& Font::glyph(uint8_t c) {
    Glyph& g = glyphs[c];
    if (g.ready) return g;
    g.ready = true;
    g.index = FT_Get_Char_Index(face, unicodeOf(c));
    const FT_Int32 flags = FT_LOAD_TARGET_MONO | (file->embolden || file->oblique ? FT_LOAD_NO_BITMAP : 0);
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

std::unique_ptr<Font> makeFont(const FontDescription& description, const char* family, int32_t weight,
                               const std::string& key) {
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
    return font;
}

} // namespace ny::platform::posix
