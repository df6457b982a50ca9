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

} // namespace ny::platform
