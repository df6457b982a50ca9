// The operating-system services that the modules use, behind one internal interface.
//
// platform/posix/ implements them for Linux in libNyPlatform.so (shared by every module, so that
// handles made by a host work with every module); platform/win32/ maps them onto the real system
// calls. Module code calls only these functions. The flag and icon values are the Windows ones, so
// that the Windows backend passes them through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nyvorn/common.h"

#if defined(_WIN32) || !defined(__GNUC__)
#define NY_PLATFORM_API
#else
#define NY_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace ny::platform {

using MemHandle = NyMemoryHandle;
using BitmapHandle = NyBitmapHandle;

// Milliseconds since an arbitrary start; wraps at 2^32.
NY_PLATFORM_API uint32_t tickCount();

// Movable memory blocks.
inline constexpr uint32_t MemFixed = 0x0000;
inline constexpr uint32_t MemMoveable = 0x0002;
inline constexpr uint32_t MemZeroInit = 0x0040;

NY_PLATFORM_API MemHandle memAlloc(uint32_t flags, std::size_t bytes); // null on failure
NY_PLATFORM_API void* memLock(MemHandle handle);                       // null on failure
NY_PLATFORM_API bool memUnlock(MemHandle handle);                      // true while the block is still locked
NY_PLATFORM_API MemHandle memFree(MemHandle handle);      // null on success, the handle on failure
NY_PLATFORM_API MemHandle memHandle(const void* address); // handle of a block's address, or null
// Bytes the block holds (at least what was asked for when it was made); 0 for an unknown handle.
NY_PLATFORM_API std::size_t memSize(MemHandle handle);

// The ordinary heap, for records that are not movable blocks (null on failure).
NY_PLATFORM_API void* heapAlloc(std::size_t bytes);
NY_PLATFORM_API void heapFree(void* block);

// The 24-byte (32 on 64-bit targets) bitmap description: the first fields of ImageDescriptor.
struct BitmapRecord {
    int32_t type;
    int32_t width;
    int32_t height;
    int32_t widthBytes;
    uint16_t planes;
    uint16_t bitsPixel;
    void* bits;
};
static_assert(sizeof(void*) != 4 || sizeof(BitmapRecord) == 24, "bitmap record is 24 bytes");
static_assert(offsetof(BitmapRecord, bits) == offsetof(ImageDescriptor, Pixels), "same layout");

// Device-dependent bitmaps.
NY_PLATFORM_API bool bitmapDescribe(BitmapHandle bitmap, BitmapRecord* out);
// Copies up to `bytes` bytes of the bitmap's bits; returns the count copied (0 on failure).
NY_PLATFORM_API long bitmapGetBits(BitmapHandle bitmap, long bytes, void* out);
NY_PLATFORM_API long bitmapSetBits(BitmapHandle bitmap, long bytes, const void* in);
// Makes a device-dependent bitmap from a device-independent header (followed by its colour
// table) and its bits; null on failure.
NY_PLATFORM_API BitmapHandle bitmapFromDib(const NyBitmapInfoHeader* header, const void* bits);
// Reads a bitmap as device-independent bits in the format `header` asks for (rows bottom-up for
// a positive height); fills the header's missing fields and colour table; returns the rows copied.
NY_PLATFORM_API int bitmapToDib(BitmapHandle bitmap, unsigned firstRow, unsigned rows, void* bits,
                                NyBitmapInfoHeader* header);
NY_PLATFORM_API bool bitmapDelete(BitmapHandle bitmap);

// Messages.
inline constexpr uint32_t BoxOk = 0x00000000;
inline constexpr uint32_t BoxIconStop = 0x00000010;
inline constexpr uint32_t BoxIconWarning = 0x00000030;
inline constexpr uint32_t BoxIconInformation = 0x00000040;

NY_PLATFORM_API void* activeWindow();
// Shows a modal box; a null title is the platform's default caption.
NY_PLATFORM_API int messageBox(void* owner, const char* text, const char* title, uint32_t style);
NY_PLATFORM_API void messageBeep(uint32_t type);
NY_PLATFORM_API void debugOutput(const char* text);
NY_PLATFORM_API uint32_t lastError();

// a * b / c with the exact product, rounded half away from zero; -1 when c is 0 or on overflow.
NY_PLATFORM_API int32_t mulDiv(int32_t a, int32_t b, int32_t c);

// Text: fonts, line measurement and line drawing (the stamp module's services).
//
// A font is chosen from a description with the fields of the system's logical-font record; its
// height is the character cell height in pixels when positive (the system picks a whole-pixel em,
// so the cell it gets may be a pixel off), the em height when negative, and the system font's
// when 0. A line is one row of single-byte characters (Windows-1252) whose cell has
// its top-left corner at the drawing position; the cell is as wide as the line's extent and as high
// as the font's cell.
struct FontDescription {
    int32_t height;
    int32_t width; // 0: the face's own proportions
    int32_t escapement;
    int32_t orientation;
    int32_t weight; // 400 regular, 700 bold
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char faceName[32]; // zero-terminated
};
static_assert(sizeof(FontDescription) == 60, "the logical-font record is 60 bytes");

using FontHandle = void*;

struct TextExtent {
    int32_t width;  // the sum of the characters' advances, kerning included
    int32_t height; // the font's cell height
};

// The system font's description: the starting point of every font a module chooses.
NY_PLATFORM_API bool systemFontDescription(FontDescription* out);
NY_PLATFORM_API FontHandle fontCreate(const FontDescription& description); // null on failure
NY_PLATFORM_API void fontDelete(FontHandle font);
NY_PLATFORM_API bool textExtent(FontHandle font, const char* text, int length, TextExtent* out);
// Draws a line into a device-dependent bitmap with its cell at (x, y) in the text colour; an opaque
// cell is filled with the background colour first. Colours are 0x00BBGGRR. What falls outside the
// bitmap is clipped.
NY_PLATFORM_API bool textDraw(BitmapHandle bitmap, FontHandle font, int32_t x, int32_t y, const char* text,
                              int length, uint32_t textColour, uint32_t backColour, bool transparent);
// Renders a line black on white, opaque, with its cell at (x, 0), into a 1-bit image of `width` (a
// multiple of 32) by `height` pixels: rows top first, width / 8 bytes each, the leftmost pixel in
// the most significant bit, 0 for text and 1 for the cell's background; bits outside the cell are
// undefined. False when the image could not be made.
NY_PLATFORM_API bool textRender(FontHandle font, int32_t x, const char* text, int length, int32_t width,
                                int32_t height, uint8_t* bits);

} // namespace ny::platform
