// Device-dependent bitmaps: the system's GDI bitmaps.
//
// A 1-bit picture becomes a monochrome bitmap (made against a memory device context, whose
// bitmap is monochrome), so that a page read into a bitmap can go on to the 1-bit operations as
// it does on the other targets; a bitmap made against the screen would take the screen's colour
// depth. Every other depth becomes a bitmap of the screen's format.
#include <windows.h>

#include <cstddef>

#include "platform/platform.h"
#include "platform/win32/test_seam.h"

namespace ny::platform {

static_assert(sizeof(BitmapRecord) == sizeof(BITMAP), "the bitmap record is the system's BITMAP");
static_assert(offsetof(BitmapRecord, widthBytes) == offsetof(BITMAP, bmWidthBytes), "same layout");
static_assert(offsetof(BitmapRecord, bitsPixel) == offsetof(BITMAP, bmBitsPixel), "same layout");
static_assert(offsetof(BitmapRecord, bits) == offsetof(BITMAP, bmBits), "same layout");

namespace {

bool isBitmap(BitmapHandle handle) {
    return handle && GetObjectType(static_cast<HGDIOBJ>(handle)) == OBJ_BITMAP;
}

} // namespace

bool bitmapDescribe(BitmapHandle handle, BitmapRecord* out) {
    BITMAP bm;
    if (!out || !isBitmap(handle) || GetObjectA(static_cast<HGDIOBJ>(handle), sizeof bm, &bm) != sizeof bm)
        return false;
    *out = {static_cast<int32_t>(bm.bmType),
            static_cast<int32_t>(bm.bmWidth),
            static_cast<int32_t>(bm.bmHeight),
            static_cast<int32_t>(bm.bmWidthBytes),
            bm.bmPlanes,
            bm.bmBitsPixel,
            bm.bmBits};
    return true;
}

long bitmapGetBits(BitmapHandle handle, long bytes, void* out) {
    if (win32::scriptedFailure(NyFaultBitmapBits)) return 0;
    return GetBitmapBits(static_cast<HBITMAP>(handle), bytes, out);
}

long bitmapSetBits(BitmapHandle handle, long bytes, const void* in) {
    return SetBitmapBits(static_cast<HBITMAP>(handle), static_cast<DWORD>(bytes), in);
}

BitmapHandle bitmapFromDib(const NyBitmapInfoHeader* header, const void* bits) {
    if (!header) return nullptr;
    const bool mono = header->biBitCount == 1;
    HDC dc = mono ? CreateCompatibleDC(nullptr) : GetDC(nullptr);
    if (!dc) return nullptr;
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header);
    HBITMAP bitmap =
        CreateDIBitmap(dc, info, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    if (mono)
        DeleteDC(dc);
    else
        ReleaseDC(nullptr, dc);
    if (bitmap) win32::count(win32::Counted::Bitmap, +1);
    return bitmap;
}

int bitmapToDib(BitmapHandle handle, unsigned firstRow, unsigned rows, void* bits,
                NyBitmapInfoHeader* header) {
    if (!header) return 0;
    if (bits && win32::scriptedFailure(NyFaultBitmapBits)) return 0;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    const int copied = GetDIBits(dc, static_cast<HBITMAP>(handle), firstRow, rows, bits,
                                 reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return copied;
}

bool bitmapDelete(BitmapHandle handle) {
    if (!isBitmap(handle) || !DeleteObject(static_cast<HGDIOBJ>(handle))) return false;
    win32::count(win32::Counted::Bitmap, -1);
    return true;
}

} // namespace ny::platform
