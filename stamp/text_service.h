// The text services the stamp draws with: choose a font, measure a line, draw a line into a
// device-dependent bitmap, render a line black on white into a 1-bit working bitmap. The module
// uses the platform's; tests put a scripted service in its place to see exactly which pixels the
// module writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace ny::stamp {

class TextService {
  public:
    virtual ~TextService() = default;
    virtual bool systemFont(platform::FontDescription& out) const = 0;
    virtual platform::FontHandle createFont(const platform::FontDescription& description) const = 0;
    virtual void deleteFont(platform::FontHandle font) const = 0;
    virtual bool extent(platform::FontHandle font, std::string_view line,
                        platform::TextExtent& out) const = 0;
    virtual bool draw(platform::BitmapHandle bitmap, platform::FontHandle font, int32_t x, int32_t y,
                      std::string_view line, uint32_t textColour, uint32_t backColour,
                      bool transparent) const = 0;
    // Renders with the cell at (x, 0) into width x height pixels, width / 8 bytes a row, 0 = text.
    virtual bool render(platform::FontHandle font, int32_t x, std::string_view line, int32_t width,
                        int32_t height, uint8_t* bits) const = 0;
};

// The platform's text services.
const TextService& platformText();

// A font made by a text service, released at the end of the scope.
class ScopedFont {
  public:
    ScopedFont(const TextService& text, const platform::FontDescription& description)
        : text_(text), font_(text.createFont(description)) {}
    ~ScopedFont() {
        if (font_) text_.deleteFont(font_);
    }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
    platform::FontHandle get() const { return font_; }

  private:
    const TextService& text_;
    platform::FontHandle font_;
};

} // namespace ny::stamp
