// Text for Linux: the platform's text services over fontconfig and FreeType. A font is found and
// read by font_files, sized and its glyphs rendered by font, kept after deletion by idle_fonts; a
// line's glyphs become one 1-bit ink picture (ink_mask), which goes into the caller's 1-bit rows a
// byte at a time (bit_rows) or into a device-dependent bitmap of any depth (device_pixels).
// Escapement, orientation, character set, precision, quality and pitch are not used: every line is
// horizontal, single-byte Windows-1252 text (code_page.h), drawn without grey levels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/bit_rows.h"
#include "platform/posix/device_pixels.h"
#include "platform/posix/font.h"
#include "platform/posix/idle_fonts.h"
#include "platform/posix/ink_mask.h"

namespace ny::platform {
namespace posix {
uint8_t* bitmapBits(BitmapHandle bitmap, BitmapRecord* record);
}

namespace {

using namespace posix;

constexpr FontDescription kSystemFont{SystemCell, 7, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0x22, "System"};
// Cells beyond this are refused (FreeType's sizes stop at 65535 pixels per em).
constexpr int32_t LargestCell = 16384;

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
    return makeFont(description, family, weight, key).release();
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
    *out = kSystemFont;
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
