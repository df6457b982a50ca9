// The state of one operation call, owned by the entry that runs it.
#pragma once

#include <cstdint>

#include "nyvorn/common.h"
#include "platform/platform.h"

namespace ny::frame {

using Status = uint32_t;

// How the image reached the module.
enum class Form { Plain, Bitmap, Dib };

struct Call {
    Form form = Form::Plain;
    ImageDescriptor image{};                 // the working descriptor the operation sees
    void* params = nullptr;                  // the caller's parameter record
    const NyBitmapInfoHeader* dib = nullptr; // DIB form: the header and its colour table
    platform::MemHandle locked = nullptr;    // the block locked for this call, if any
    std::size_t lockedBytes = 0;             // what that block holds
    // Bitmap form: whether the working bits go back into the bitmap after a successful call.
    // An operation that only measures clears it.
    bool writeBack = true;

    // The caller's record as the module's record type, which the entry took it as. A caller of
    // an older version may have passed a shorter record: only the fields its Length covers are
    // the caller's (frame::RecordReader reads those).
    template <class R>
    R* record() const {
        return static_cast<R*>(params);
    }

    // Locks image.MemoryHandle into image.Pixels when no address was given. False when the lock
    // yielded nothing (then nothing is remembered as locked).
    bool lockPixels() {
        if (image.Pixels || !image.MemoryHandle) return true;
        void* address = platform::memLock(image.MemoryHandle);
        if (!address) return false;
        image.Pixels = address;
        locked = image.MemoryHandle;
        lockedBytes = platform::memSize(locked);
        return true;
    }

    void unlock() {
        if (locked) platform::memUnlock(locked);
        locked = nullptr;
    }

    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    // Whatever way the call ends (an exception included), the block it locked is unlocked.
    ~Call() { unlock(); }
};

// A zero-filled block locked for the length of a call, unlocked and freed however the call ends.
class LockedBlock {
public:
    LockedBlock(uint32_t flags, std::size_t bytes) : handle_(platform::memAlloc(flags | platform::MemZeroInit, bytes)) {
        address_ = handle_ ? platform::memLock(handle_) : nullptr;
    }
    ~LockedBlock() {
        if (address_) platform::memUnlock(handle_);
        if (handle_) platform::memFree(handle_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    void* address() const { return address_; } // null when the block could not be had

private:
    platform::MemHandle handle_;
    void* address_ = nullptr;
};

// What the report box shows of a module.
struct ModuleInfo {
    const char* nameText; // "NyLine32.DLL"
    uint16_t major;
    uint16_t minor;
    constexpr uint32_t version() const { return uint32_t(major) << 16 | minor; }
};

} // namespace ny::frame
