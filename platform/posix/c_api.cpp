// The C interface of libNyPlatform.so for Linux hosts: thin forwarders to the platform services.
#include "nyvorn/platform.h"
#include "platform/platform.h"
#include "platform/posix/faults.h"

namespace ny::platform::posix {
// These are declared here and not in a shared header, so each signature has to be kept in step
// with its definition by hand. Changed parameter types show up as a link error, but a changed
// return type may not.
int memLockCount(MemHandle handle);
long memBlockCount();
BitmapHandle bitmapCreate(int32_t width, int32_t height, uint16_t planes, uint16_t bitsPixel,
                          const void* bits);
long bitmapCount();
void setMessageHandler(NyMessageHandler handler, void* context);
void setDebugHandler(NyDebugHandler handler, void* context);
void setActiveWindow(void* window);
void failAfter(int kind, long n);
void setClock(uint32_t start, uint32_t step, bool enabled);
} // namespace ny::platform::posix

using namespace ny::platform;

extern "C" {

NyMemoryHandle NyPlatformMemAlloc(uint32_t flags, size_t bytes) {
    return memAlloc(flags, bytes);
}
void* NyPlatformMemLock(NyMemoryHandle handle) {
    return memLock(handle);
}
int NyPlatformMemUnlock(NyMemoryHandle handle) {
    // The result tells whether locks remain, so 0 after the last unlock is not in itself a
    // failure.
    return memUnlock(handle) ? 1 : 0;
}
NyMemoryHandle NyPlatformMemFree(NyMemoryHandle handle) {
    return memFree(handle);
}
NyMemoryHandle NyPlatformMemHandle(const void* address) {
    return memHandle(address);
}
size_t NyPlatformMemSize(NyMemoryHandle handle) {
    return memSize(handle);
}
int NyPlatformMemLockCount(NyMemoryHandle handle) {
    return posix::memLockCount(handle);
}
long NyPlatformMemBlockCount(void) {
    return posix::memBlockCount();
}

NyBitmapHandle NyPlatformBitmapCreate(int32_t width, int32_t height, uint16_t planes, uint16_t bitsPerPixel,
                                      const void* bits) {
    // A non-null `bits` must cover every row, each padded to 16 bits, because the full size is
    // copied without a length to check.
    return posix::bitmapCreate(width, height, planes, bitsPerPixel, bits);
}
int NyPlatformBitmapDescribe(NyBitmapHandle bitmap, ImageDescriptor* out) {
    BitmapRecord record;
    // `record` is filled only on success, so a failed call returns before reading it and leaves
    // *out untouched.
    if (!out || !bitmapDescribe(bitmap, &record)) return 0;
    out->Type = static_cast<uint32_t>(record.type);
    out->Width = record.width;
    out->Height = record.height;
    out->BytesPerRow = record.widthBytes;
    out->Planes = record.planes;
    out->BitsPerPixel = record.bitsPixel;
    // This is null for the bitmaps made here, since their record carries no pixel address; hosts
    // read pixels with NyPlatformBitmapGetBits.
    out->Pixels = record.bits;
    return 1;
}
long NyPlatformBitmapGetBits(NyBitmapHandle bitmap, long bytes, void* out) {
    return bitmapGetBits(bitmap, bytes, out);
}
long NyPlatformBitmapSetBits(NyBitmapHandle bitmap, long bytes, const void* in) {
    return bitmapSetBits(bitmap, bytes, in);
}
int NyPlatformBitmapDelete(NyBitmapHandle bitmap) {
    return bitmapDelete(bitmap) ? 1 : 0;
}
long NyPlatformBitmapCount(void) {
    return posix::bitmapCount();
}

void NyPlatformSetMessageHandler(NyMessageHandler handler, void* context) {
    posix::setMessageHandler(handler, context);
}
void NyPlatformSetDebugHandler(NyDebugHandler handler, void* context) {
    posix::setDebugHandler(handler, context);
}
void NyPlatformSetActiveWindow(void* window) {
    posix::setActiveWindow(window);
}
void NyPlatformFailAfter(int kind, long n) {
    // An n of 1 fails the next checked call of that kind on the calling thread, 0 or less cancels
    // the script, and a kind out of range is ignored.
    posix::failAfter(kind, n);
}
void NyPlatformSetClock(uint32_t start, uint32_t step, int enabled) {
    // Affects the calling thread only; with enabled 0 its tick count comes from the steady clock
    // again.
    posix::setClock(start, step, enabled != 0);
}
void NyPlatformSetLastError(uint32_t code) {
    posix::setLastError(code);
}
}
