// Movable memory blocks and the ordinary heap: the system's global memory blocks and the
// process heap.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/test_seam.h"

namespace ny::platform {

using win32::Counted;

MemHandle memAlloc(uint32_t flags, std::size_t bytes) {
    if (win32::scriptedFailure(NyFaultMemAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A movable block of 0 bytes would come back discarded and could not be locked; one byte
    // keeps every block lockable, as on the other targets.
    HGLOBAL block = GlobalAlloc(flags, bytes ? bytes : 1);
    if (block) win32::count(Counted::MemoryBlock, +1);
    return block;
}

void* memLock(MemHandle handle) {
    if (win32::scriptedFailure(NyFaultMemLock)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return GlobalLock(handle);
}

bool memUnlock(MemHandle handle) {
    if (win32::scriptedFailure(NyFaultMemUnlock)) return true; // reported as still locked
    return GlobalUnlock(handle) != FALSE;
}

MemHandle memFree(MemHandle handle) {
    if (win32::scriptedFailure(NyFaultMemFree)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    HGLOBAL left = GlobalFree(handle);
    if (!left) win32::count(Counted::MemoryBlock, -1);
    return left;
}

MemHandle memHandle(const void* address) {
    return address ? GlobalHandle(address) : nullptr;
}

std::size_t memSize(MemHandle handle) {
    return handle ? GlobalSize(handle) : 0;
}

void* heapAlloc(std::size_t bytes) {
    if (win32::scriptedFailure(NyFaultHeap)) return nullptr;
    return HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1);
}

void heapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

} // namespace ny::platform
