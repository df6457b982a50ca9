// Movable memory blocks and the ordinary heap for Linux.
//
// A handle is the address of a block record kept in a registry, so that handles can be checked,
// looked up from the block's address, and counted (tests compare the count before and after a
// call to find leaks). The registry is process-wide, as the system's own blocks are.
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/platform.h"
#include "platform/posix/faults.h"

namespace ny::platform {
namespace {

struct Block {
    void* data = nullptr;
    std::size_t size = 0;
    int locks = 0;
};

struct Registry {
    std::mutex mutex;
    std::unordered_set<Block*> blocks;
    std::unordered_map<const void*, Block*> byAddress;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Caller holds the mutex.
Block* find(Registry& r, MemHandle handle) {
    auto* block = static_cast<Block*>(handle);
    return r.blocks.count(block) ? block : nullptr;
}

} // namespace

MemHandle memAlloc(uint32_t flags, std::size_t bytes) {
    if (posix::injectFault(NyFaultMemAlloc)) {
        posix::setLastError(posix::ErrorNotEnoughMemory);
        return nullptr;
    }
    // Every block is zero-filled: calloc of a large block costs no more than malloc (fresh pages
    // are zero), and a block never shows another call's data.
    void* data = std::calloc(bytes ? bytes : 1, 1);
    if (!data) {
        posix::setLastError(posix::ErrorNotEnoughMemory);
        return nullptr;
    }
    auto* block = new (std::nothrow) Block{data, bytes, 0};
    if (!block) {
        std::free(data);
        posix::setLastError(posix::ErrorNotEnoughMemory);
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.blocks.insert(block);
    r.byAddress[data] = block;
    return block;
}

void* memLock(MemHandle handle) {
    if (posix::injectFault(NyFaultMemLock)) {
        posix::setLastError(posix::ErrorInvalidHandle);
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Block* block = find(r, handle);
    if (!block) {
        posix::setLastError(posix::ErrorInvalidHandle);
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

bool memUnlock(MemHandle handle) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Block* block = find(r, handle);
    if (!block) {
        posix::setLastError(posix::ErrorInvalidHandle);
        return false;
    }
    if (block->locks == 0) {
        posix::setLastError(posix::ErrorNotLocked);
        return false;
    }
    if (posix::injectFault(NyFaultMemUnlock)) return true; // reports the block as still locked
    --block->locks;
    return block->locks > 0;
}

MemHandle memFree(MemHandle handle) {
    if (posix::injectFault(NyFaultMemFree)) {
        posix::setLastError(posix::ErrorInvalidHandle);
        return handle;
    }
    Registry& r = registry();
    Block* block;
    {
        std::lock_guard lock(r.mutex);
        block = find(r, handle);
        if (!block) {
            posix::setLastError(posix::ErrorInvalidHandle);
            return handle;
        }
        r.blocks.erase(block);
        r.byAddress.erase(block->data);
    }
    std::free(block->data);
    delete block;
    return nullptr;
}

MemHandle memHandle(const void* address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byAddress.find(address);
    return it == r.byAddress.end() ? nullptr : it->second;
}

void* heapAlloc(std::size_t bytes) {
    if (posix::injectFault(NyFaultHeap)) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void heapFree(void* block) {
    std::free(block);
}

std::size_t memSize(MemHandle handle) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Block* block = find(r, handle);
    return block ? block->size : 0;
}

namespace posix {

int memLockCount(MemHandle handle) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Block* block = find(r, handle);
    return block ? block->locks : -1;
}

long memBlockCount() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<long>(r.blocks.size());
}

} // namespace posix
} // namespace ny::platform
