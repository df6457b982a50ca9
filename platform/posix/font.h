// One font: a FreeType face sized as the system sizes its logical fonts, and its glyph cache.
//
// A positive height asks for a character cell: the face's Windows ascent plus descent (OS/2
// usWinAscent + usWinDescent, else the hhea ascender minus the descender), so the em is height x
// unitsPerEm / cell units, rounded to whole pixels, and the cell is the rounded ascent plus the
// rounded descent at that em (a pixel more or less than asked, at some heights, exactly as the
// system measures). A negative height is the em itself; 0 is the system font's 16-pixel cell. A
// width other than 0 stretches the face so that its average character width (OS/2 xAvgCharWidth)
// is that many pixels. Glyphs are hinted for monochrome output and rendered without grey levels,
// as the system draws text into 1-bit memory bitmaps. A line's width is the sum of the hinted
// advances plus the face's kerning pairs; its height is the cell. Underline and strike-out are
// bars across the line's width at the face's own positions. A bold or italic request that the
// installed faces cannot meet is made up by emboldening or slanting the outlines.
//
// Each font owns its FreeType face and its glyph cache, so a font is used by one thread at a time
// and different fonts never meet.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/font_files.h"

namespace ny::platform::posix {

// The system font: a bold 16-pixel cell, as on the modules' home platform.
inline constexpr int32_t SystemCell = 16;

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

    ~Font();

    // The glyph of a Windows-1252 character, rendered the first time it is asked for.
    const Glyph& glyph(uint8_t c);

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

// A new font for the description (its face name already cut to a string), under `key`; null when
// no face can be opened or sized.
std::unique_ptr<Font> makeFont(const FontDescription& description, const char* family, int32_t weight,
                               const std::string& key);

} // namespace ny::platform::posix
