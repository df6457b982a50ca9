/*
 * Forwards the stamp's text operations to the platform's functions and hands their results back
 * unchanged, leaving the callers to turn a failure into a fallback or a status. Lines are passed
 * on as pointer and length, so they need no terminating zero.
 */
#include "stamp/text_service.h"

namespace ny::stamp {
namespace {

class PlatformText final : public TextService {
  public:
    bool systemFont(platform::FontDescription& out) const override {
        return platform::systemFontDescription(&out);
    }
    platform::FontHandle createFont(const platform::FontDescription& description) const override {
        // The caller owns the handle; ScopedFont pairs it with deleteFont and skips that for a
        // null one.
        return platform::fontCreate(description);
    }
    void deleteFont(platform::FontHandle font) const override { platform::fontDelete(font); }
    bool extent(platform::FontHandle font, std::string_view line, platform::TextExtent& out) const override {
        return platform::textExtent(font, line.data(), int(line.size()), &out);
    }
    bool draw(platform::BitmapHandle bitmap, platform::FontHandle font, int32_t x, int32_t y,
              std::string_view line, uint32_t textColour, uint32_t backColour,
              bool transparent) const override {
        return platform::textDraw(bitmap, font, x, y, line.data(), int(line.size()), textColour, backColour,
                                  transparent);
    }
    bool render(platform::FontHandle font, int32_t x, std::string_view line, int32_t width, int32_t height,
                uint8_t* bits) const override {
        // The caller supplies bits with room for width / 8 x height bytes.
        return platform::textRender(font, x, line.data(), int(line.size()), width, height, bits);
    }
};

} // namespace

const TextService& platformText() {
    // Built on the first call and shared afterwards; it holds no state of its own.
    static const PlatformText text;
    return text;
}

} // namespace ny::stamp
