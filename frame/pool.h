// Working memory of one call: a chain of large chunks handed out by advancing a pointer, with no
// release of single blocks; the whole pool goes at once at the end of the call. Each pool belongs
// to the call that made it, so calls on different threads never share one.
//
// Every block carries a 4-byte header just before the address handed out: its size, the request
// plus the header rounded up to a multiple of 4. Users read it back with blockSize (the run lists
// tell their kinds apart by it). On targets with 8-byte addresses a block may start 4 bytes later
// than the bump pointer, so that records holding addresses are aligned; the size tags are the same
// on every target.
//
// A failed platform call is reported with reportError ("GlobalAlloc failed in Memory at line 123":
// the reports name the pool's source unit "Memory", as they always have) and poolAlloc then returns
// null; failed() stays true until the next startPool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace ny::frame {

class Pool {
  public:
    static constexpr std::uint32_t kChunkKiB = 512;
    static constexpr std::uint32_t kHeaderBytes = 4;

    Pool() = default;
    ~Pool() { releasePool(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Releases what the pool holds and adds one chunk of kChunkKiB. False when that failed.
    bool startPool();
    // Adds a zero-filled chunk of `kib` KiB, locked for its whole life, as the newest chunk.
    bool addChunk(std::uint32_t kib);
    // A block of at least n bytes, zero where it was never handed out before in this pool; null
    // when the memory could not be had (reported). A request that does not fit the rest of the
    // newest chunk opens a new chunk, of its own size when it is larger than a chunk.
    void* poolAlloc(std::size_t n);
    // Unlocks and frees every chunk, reporting the calls that fail and going on with the rest.
    void releasePool();

    bool failed() const { return failed_; }
    std::size_t chunkCount() const;

    // The size tag of a block: (n + 7) rounded down to a multiple of 4 for a request of n bytes.
    static std::uint32_t blockSize(const void* block) {
        std::uint32_t size;
        std::memcpy(&size, static_cast<const std::uint8_t*>(block) - kHeaderBytes, sizeof size);
        return size;
    }
    static constexpr std::uint32_t tagFor(std::size_t n) {
        return static_cast<std::uint32_t>((n + 7) & ~std::size_t{3});
    }

  private:
    struct Chunk {
        platform::MemHandle handle;
        std::uint8_t* nextFree;
        std::uint32_t remaining;
        Chunk* next; // the older chunk
    };

    Chunk* newest_ = nullptr;
    bool failed_ = false;
};

// Reports a failed platform call: a warning box with "<message> in <unit> at line <line>" and the
// same text followed by the platform's last-error code on the debugger output. The code is read
// before the box is shown, since showing a box may change it.
void reportError(const char* message, const char* unit, unsigned line);

} // namespace ny::frame
