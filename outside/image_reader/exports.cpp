// The exports of Ny132.
#include <cstring>

#include "frame/entry.h"
#include "nyvorn/image_reader.h"
#include "outside/image_reader/reader.h"
#include "platform/platform.h"

using namespace ny;

namespace {

constexpr uint32_t IgnoredModeBits = 0x20 | 0x40;

image_reader::Status readEntry(ImageDescriptor* descriptor, ImageReadParams* record, HeaderBuffer* header) {
    if (!descriptor) return StatusNoImage;
    *descriptor = ImageDescriptor{};
    descriptor->Size = sizeof(ImageDescriptor);
    if (!record) return StatusNoParameters;
    if (!header) return StatusImageNoHeaderBuffer;
    std::memset(header, 0, sizeof *header);
    if (!record->FileName) return StatusImageNoFileName;
    const uint32_t mode = record->Mode & ~IgnoredModeBits;
    if (mode != NY_IMAGE_READ_ALL && mode != NY_IMAGE_READ_HEADER_ONLY) return StatusImageBadMode;
    const image_reader::Status status =
        image_reader::readPicture(record->FileName, mode == NY_IMAGE_READ_ALL, *descriptor, *header);
    // The readers release their block themselves when they fail.
    return status;
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL Ny1ReadDIB(ImageDescriptor* descriptor, ImageReadParams* record,
                                   HeaderBuffer* header) {
    return frame::guarded([&] { return readEntry(descriptor, record, header); });
}

NY_API void NY_CALL Ny1ReadFreeMemory(NyMemoryHandle handle, void** pixels) {
    void* address = pixels ? *pixels : nullptr;
    if (!handle && address) handle = platform::memHandle(address);
    if (pixels) *pixels = nullptr;
    if (!handle) return;
    if (address) platform::memUnlock(handle);
    platform::memFree(handle);
}
}
