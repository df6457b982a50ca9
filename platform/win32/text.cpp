// Text for Windows: the system's own fonts and text output. Measuring and rendering use a memory
// device context compatible with the screen; rendering draws into a 1-bit bitmap made for the call
// and reads its bits back, which the system hands out in the layout the modules expect (rows top
// first, padded to 16 bits, the leftmost pixel in the most significant bit, a set bit white).
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace ny::platform {
namespace {

static_assert(sizeof(FontDescription) == sizeof(LOGFONTA), "a font description is the logical-font record");
static_assert(offsetof(FontDescription, faceName) == offsetof(LOGFONTA, lfFaceName), "same layout");
static_assert(offsetof(FontDescription, weight) == offsetof(LOGFONTA, lfWeight), "same layout");
static_assert(offsetof(FontDescription, pitchAndFamily) == offsetof(LOGFONTA, lfPitchAndFamily),
              "same layout");

// A memory device context with a font selected, restored and released at the end of the scope.
class FontContext {
  public:
    explicit FontContext(FontHandle font) : dc_(CreateCompatibleDC(nullptr)) {
        if (dc_ && font) oldFont_ = SelectObject(dc_, static_cast<HFONT>(font));
    }
    ~FontContext() {
        if (!dc_) return;
        if (oldBitmap_) SelectObject(dc_, oldBitmap_);
        if (oldFont_) SelectObject(dc_, oldFont_);
        DeleteDC(dc_);
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    bool ready() const { return dc_ && oldFont_; }
    HDC dc() const { return dc_; }
    bool select(HBITMAP bitmap) {
        oldBitmap_ = SelectObject(dc_, bitmap);
        return oldBitmap_ != nullptr && oldBitmap_ != HGDI_ERROR;
    }

  private:
    HDC dc_;
    HGDIOBJ oldFont_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

bool drawLine(HDC dc, int32_t x, int32_t y, const char* text, int length, uint32_t textColour,
              uint32_t backColour, bool transparent) {
    SetTextColor(dc, COLORREF(textColour & 0xFFFFFF));
    SetBkColor(dc, COLORREF(backColour & 0xFFFFFF));
    SetBkMode(dc, transparent ? TRANSPARENT : OPAQUE);
    return TextOutA(dc, x, y, text, length) != 0;
}

} // namespace

bool systemFontDescription(FontDescription* out) {
    if (!out) return false;
    LOGFONTA font{};
    if (GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font) != sizeof font) return false;
    std::memcpy(out, &font, sizeof font);
    return true;
}

FontHandle fontCreate(const FontDescription& description) {
    LOGFONTA font;
    std::memcpy(&font, &description, sizeof font);
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return CreateFontIndirectA(&font);
}

void fontDelete(FontHandle font) {
    if (font) DeleteObject(static_cast<HFONT>(font));
}

bool textExtent(FontHandle font, const char* text, int length, TextExtent* out) {
    if (!out || length < 0) return false;
    FontContext context(font);
    SIZE size{};
    if (!context.ready() || !GetTextExtentPointA(context.dc(), text, length, &size)) return false;
    out->width = size.cx;
    out->height = size.cy;
    return true;
}

bool textDraw(BitmapHandle bitmap, FontHandle font, int32_t x, int32_t y, const char* text, int length,
              uint32_t textColour, uint32_t backColour, bool transparent) {
    if (!bitmap || length < 0) return false;
    FontContext context(font);
    if (!context.ready() || !context.select(static_cast<HBITMAP>(bitmap))) return false;
    return drawLine(context.dc(), x, y, text, length, textColour, backColour, transparent);
}

bool textRender(FontHandle font, int32_t x, const char* text, int length, int32_t width, int32_t height,
                uint8_t* bits) {
    if (!bits || length < 0 || width <= 0 || width % 32 || height <= 0) return false;
    HBITMAP working = CreateBitmap(width, height, 1, 1, nullptr);
    if (!working) return false;
    bool done = false;
    {
        FontContext context(font);
        if (context.ready() && context.select(working) &&
            drawLine(context.dc(), x, 0, text, length, 0x000000, 0xFFFFFF, false)) {
            GdiFlush();
            const LONG bytes = LONG(width / 8) * height;
            done = GetBitmapBits(working, bytes, bits) == bytes;
        }
    }
    DeleteObject(working);
    return done;
}

} // namespace ny::platform
