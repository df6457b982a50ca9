// Working memory of one call (source unit "Memory" in the error reports).
//
// Only the newest chunk serves requests: when it cannot hold a block, a new chunk is added and
// the tail of the old one stays unused. Chunks are movable platform blocks, zero-filled and locked
// from their allocation to the release of the pool; their records come from the ordinary heap.
#include "frame/pool.h"

#include <cstdio>

namespace ny::frame {
namespace {

constexpr const char* kUnit = "Memory";
// Alignment of the addresses handed out: enough for the records of addresses that users keep.
constexpr std::uint32_t kAlign = alignof(void*) > 4 ? std::uint32_t{alignof(void*)} : 4;
// The bytes skipped at the start of a fresh chunk (whose start the platform aligns).
constexpr std::uint32_t kFreshGap = (kAlign - Pool::kHeaderBytes % kAlign) % kAlign;

} // namespace

bool Pool::startPool() {
    releasePool();
    failed_ = false;
    return addChunk(kChunkKiB);
}

bool Pool::addChunk(std::uint32_t kib) {
    if (kib > 0xFFFFFFFFu / 1024) {
        reportError("GlobalAlloc failed", kUnit, __LINE__);
        failed_ = true;
        return false;
    }
    const std::uint32_t bytes = kib * 1024;
    auto* record = static_cast<Chunk*>(platform::heapAlloc(sizeof(Chunk)));
    if (!record) {
        reportError("malloc failed", kUnit, __LINE__);
        failed_ = true;
        return false;
    }
    platform::MemHandle handle = platform::memAlloc(platform::MemMoveable | platform::MemZeroInit, bytes);
    if (!handle) {
        reportError("GlobalAlloc failed", kUnit, __LINE__);
        platform::heapFree(record);
        failed_ = true;
        return false;
    }
    auto* start = static_cast<std::uint8_t*>(platform::memLock(handle));
    if (!start) {
        reportError("GlobalLock failed", kUnit, __LINE__);
        platform::memFree(handle);
        platform::heapFree(record);
        failed_ = true;
        return false;
    }
    *record = Chunk{handle, start, bytes, newest_};
    newest_ = record;
    return true;
}

void* Pool::poolAlloc(std::size_t n) {
    if (n > 0x7FFF0000u) {
        reportError("GlobalAlloc failed", kUnit, __LINE__);
        failed_ = true;
        return nullptr;
    }
    const std::uint32_t size = tagFor(n);
    // Bytes skipped so that the address after the header is aligned (none on 32-bit targets).
    auto gapAt = [](const std::uint8_t* at) {
        return static_cast<std::uint32_t>(
            (kAlign - (reinterpret_cast<std::uintptr_t>(at) + kHeaderBytes) % kAlign) % kAlign);
    };
    auto fits = [&](const Chunk* c) { return c && c->remaining >= std::size_t{gapAt(c->nextFree)} + size; };
    if (!fits(newest_)) {
        const std::uint32_t need = size + kFreshGap;
        if (!addChunk(need > kChunkKiB * 1024 ? (need + 1023) / 1024 : kChunkKiB)) return nullptr;
        // A chunk that starts less aligned than the platform promises gets a roomier successor.
        if (!fits(newest_) && !addChunk((size + kAlign + 1023) / 1024)) return nullptr;
    }
    Chunk& chunk = *newest_;
    const std::uint32_t gap = gapAt(chunk.nextFree);
    std::uint8_t* block = chunk.nextFree + gap;
    chunk.nextFree = block + size;
    chunk.remaining -= gap + size;
    std::memcpy(block, &size, sizeof size);
    return block + kHeaderBytes;
}

void Pool::releasePool() {
    while (Chunk* chunk = newest_) {
        if (platform::memUnlock(chunk->handle)) reportError("GlobalUnlock failed", kUnit, __LINE__);
        if (platform::memFree(chunk->handle)) reportError("GlobalFree failed", kUnit, __LINE__);
        newest_ = chunk->next;
        platform::heapFree(chunk);
    }
}

std::size_t Pool::chunkCount() const {
    std::size_t count = 0;
    for (const Chunk* c = newest_; c; c = c->next) ++count;
    return count;
}

void reportError(const char* message, const char* unit, unsigned line) {
    const std::uint32_t code = platform::lastError();
    char text[513];
    std::snprintf(text, sizeof text, "%s in %s at line %u", message, unit, line);
    platform::messageBox(nullptr, text, nullptr, platform::BoxOk | platform::BoxIconWarning);
    char debug[sizeof text + 32];
    std::snprintf(debug, sizeof debug, "%s\nError: %d\n", text, static_cast<int>(code));
    platform::debugOutput(debug);
}

} // namespace ny::frame
