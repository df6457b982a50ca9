/* Nyvorn platform services for Linux hosts (libNyPlatform.so).
 *
 * On Windows a host uses the system's own global memory blocks and bitmaps. On Linux the modules
 * share this library instead: a host makes the memory blocks and device-dependent bitmaps that it
 * passes to the modules here, releases what it made, and may install the handler that shows the
 * modules' message boxes. Without a handler a box is written to standard error with its title and
 * returns at once.
 *
 * Ownership: a block or bitmap belongs to whoever made it (a host, or a module that documents
 * handing it out, such as the BMP reader's pixel block) until it is freed or deleted.
 *
 * Examples: examples/clean_page.c captures the modules' report boxes with a message handler,
 * examples/measure_skew.cpp silences them with one that shows nothing; either is one call. */
#ifndef NYVORN_PLATFORM_H
#define NYVORN_PLATFORM_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* Memory block flags (the Windows values). */
#define NY_MEM_FIXED 0x0000u
#define NY_MEM_MOVEABLE 0x0002u
#define NY_MEM_ZEROINIT 0x0040u

NY_API NyMemoryHandle NY_CALL NyPlatformMemAlloc(uint32_t flags, size_t bytes);
NY_API void* NY_CALL NyPlatformMemLock(NyMemoryHandle handle);
/* Returns nonzero while the block is still locked. */
NY_API int NY_CALL NyPlatformMemUnlock(NyMemoryHandle handle);
/* Returns null on success, the handle on failure. */
NY_API NyMemoryHandle NY_CALL NyPlatformMemFree(NyMemoryHandle handle);
NY_API NyMemoryHandle NY_CALL NyPlatformMemHandle(const void* address);
NY_API size_t NY_CALL NyPlatformMemSize(NyMemoryHandle handle);
/* How often the block is locked now; -1 for an unknown handle. */
NY_API int NY_CALL NyPlatformMemLockCount(NyMemoryHandle handle);
/* How many blocks exist now: a test compares it before and after a call to find leaks. */
NY_API long NY_CALL NyPlatformMemBlockCount(void);

/* Device-dependent bitmaps. Rows are top-down and padded to 16 bits. A 1-bit bitmap stores paper
 * (white) as 1. */
NY_API NyBitmapHandle NY_CALL NyPlatformBitmapCreate(int32_t width, int32_t height, uint16_t planes,
                                                     uint16_t bitsPerPixel, const void* bits);
/* Fills the first fields of an ImageDescriptor-shaped record (Type to Pixels). */
NY_API int NY_CALL NyPlatformBitmapDescribe(NyBitmapHandle bitmap, ImageDescriptor* out);
NY_API long NY_CALL NyPlatformBitmapGetBits(NyBitmapHandle bitmap, long bytes, void* out);
NY_API long NY_CALL NyPlatformBitmapSetBits(NyBitmapHandle bitmap, long bytes, const void* in);
NY_API int NY_CALL NyPlatformBitmapDelete(NyBitmapHandle bitmap);
NY_API long NY_CALL NyPlatformBitmapCount(void);

/* Message boxes. The handler receives the owner window (as the module found it), the text, the
 * title (null: the default caption "Error") and the Windows style bits (icon in bits 4-7), and
 * returns the button pressed (1 for OK). It may block until the user dismisses the box. */
typedef int(NY_CALL* NyMessageHandler)(void* context, void* owner, const char* text, const char* title,
                                       uint32_t style);
NY_API void NY_CALL NyPlatformSetMessageHandler(NyMessageHandler handler, void* context);
/* Receives debugger output; without one it is discarded. */
typedef void(NY_CALL* NyDebugHandler)(void* context, const char* text);
NY_API void NY_CALL NyPlatformSetDebugHandler(NyDebugHandler handler, void* context);
NY_API void NY_CALL NyPlatformSetActiveWindow(void* window);

/* Test hook: make the n-th following call of one kind fail (n = 1: the next one); 0 turns it off. */
enum {
    NyFaultMemAlloc = 0,
    NyFaultMemLock = 1,
    NyFaultMemFree = 2,
    NyFaultMemUnlock = 3,
    NyFaultBitmapBits = 4, /* copying a bitmap's bits out: GetBits, and reading them as DIB bits */
    NyFaultHeap = 5,
    NyFaultKinds = 6
};
NY_API void NY_CALL NyPlatformFailAfter(int kind, long n);
/* Test hook: the tick count returns start, start + step, start + 2 step, ...; step 0 with start 0
 * goes back to the real clock. */
NY_API void NY_CALL NyPlatformSetClock(uint32_t start, uint32_t step, int enabled);
NY_API void NY_CALL NyPlatformSetLastError(uint32_t code);

NY_EXTERN_C_END

#endif
