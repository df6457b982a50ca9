// What the stamp tests share: pictures of every depth with guard bytes around their pixels, a
// plain per-pixel model of stamping, a scripted text service that renders a known pattern, and the
// working calls the entry forms build.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/call.h"
#include "nyvorn/stamp.h"
#include "stamp/text_service.h"

namespace ny::test {

// Pixels of any depth, rows top first or bottom first in memory, with guard bytes before and after.
struct Picture {
    static constexpr std::size_t Guard = 16;
    int bits = 1, width = 0, height = 0, stride = 0;
    bool lsbFirst = false; // 1 bit: the leftmost pixel in bit 0; 4 bits: the even pixel in the low nibble
    bool bottomUp = false; // the first row in memory is the bottom row
    std::vector<uint8_t> memory;

    Picture(int bits, int width, int height, int stride = 0);
    uint8_t* pixels() { return memory.data() + Guard; }
    uint8_t* row(int y) { return pixels() + std::size_t(bottomUp ? height - 1 - y : y) * stride; }
    uint32_t get(int x, int y) const;
    void set(int x, int y, uint32_t value);
    void randomise(std::mt19937& rng);
};

// The pattern the scripted service renders: true where cell pixel (i, row) is text.
using Pattern = std::function<bool(int i, int row)>;
Pattern randomPattern(uint32_t seed);

// The plain model: the box of width x height at (x, y) written into `picture` from `pattern`, text
// as ink and the cell as paper (cells untouched when `transparent`), nothing outside the picture.
void stampModel(Picture& picture, int x, int y, int width, int height, const Pattern& pattern, uint32_t ink,
                uint32_t paper, bool transparent);

// A text service that measures every line as width x height and renders `pattern` into the cell.
class ScriptedText final : public stamp::TextService {
  public:
    int32_t width = 20, height = 6;
    Pattern pattern = [](int, int) { return true; };
    bool fontFails = false, extentFails = false, renderFails = false;
    bool systemFontFails = false;
    // What the module asked for.
    mutable std::vector<platform::FontDescription> fonts;
    mutable std::string lastLine;
    mutable int renders = 0, draws = 0, openFonts = 0;
    mutable int32_t drawX = 0, drawY = 0;
    mutable uint32_t drawText = 0, drawBack = 0;
    mutable bool drawTransparent = false;

    bool systemFont(platform::FontDescription& out) const override;
    platform::FontHandle createFont(const platform::FontDescription& description) const override;
    void deleteFont(platform::FontHandle font) const override;
    bool extent(platform::FontHandle font, std::string_view line, platform::TextExtent& out) const override;
    bool draw(platform::BitmapHandle bitmap, platform::FontHandle font, int32_t x, int32_t y,
              std::string_view line, uint32_t textColour, uint32_t backColour,
              bool transparent) const override;
    bool render(platform::FontHandle font, int32_t x, std::string_view line, int32_t width, int32_t height,
                uint8_t* bits) const override;
};

// The working calls of the descriptor and DIB forms, as the entries build them.
void plainCall(frame::Call& call, const ImageDescriptor& image, StampParams* record);
void dibCall(frame::Call& call, const NyBitmapInfoHeader* header, void* pixels, StampParams* record,
             uint32_t xResolution);

// A packed DIB header with room for a 256-entry colour table or three masks behind it.
struct DibHeader {
    NyBitmapInfoHeader header{};
    NyRgbQuad table[256]{};
    DibHeader(int bits, int width, int height, uint32_t compression = 0);
    uint32_t* masks() { return reinterpret_cast<uint32_t*>(table); }
};

StampParams stampRecord(uint32_t flags = NY_STAMP_DRAW);

} // namespace ny::test
