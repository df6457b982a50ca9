// The reading exports of Ny1bmp32.
#include <cstring>

#include "bmp/module.h"
#include "bmp/reader.h"
#include "frame/entry.h"
#include "frame/report.h"
#include "nyvorn/bmp.h"
#include "platform/platform.h"

using namespace ny;
using frame::Status;

namespace {

constexpr BmpReadParams kReadDefaults{nullptr, NY_BMP_READ_ALL, 0, sizeof(BmpReadParams)};

void releaseBlock(ImageDescriptor& image) {
    if (image.MemoryHandle) {
        platform::memUnlock(image.MemoryHandle);
        platform::memFree(image.MemoryHandle);
    }
    image.Pixels = nullptr;
    image.MemoryHandle = nullptr;
}

enum class ReadForm { Plain, Bitmap, Dib };

// The outline shared by the three reading forms.
Status readEntry(ReadForm form, ImageDescriptor* descriptor, BmpReadParams* record,
                 HeaderBuffer* callerHeader, NyBitmapHandle* bitmapOut) {
    const uint32_t start = platform::tickCount();
    if (!descriptor) return StatusNoImage;
    *descriptor = ImageDescriptor{};
    descriptor->Size = sizeof(ImageDescriptor);
    if (form == ReadForm::Bitmap && !bitmapOut) return StatusNoBitmap;
    if (!record) return StatusNoParameters;
    if (form == ReadForm::Dib && !callerHeader) return StatusBmpNoHeaderBuffer;

    const uint32_t callerMode = record->Mode;
    const bool on = !(callerMode & NY_BMP_MODE_QUIET);
    record->Mode = callerMode & ~(NY_BMP_MODE_QUIET | NY_BMP_MODE_RESERVED);
    const uint32_t mode = record->Mode;

    HeaderBuffer ownHeader;
    HeaderBuffer& header = callerHeader ? *callerHeader : ownHeader;
    Status status;
    if (!record->FileName)
        status = StatusBmpNoFileName;
    else if (mode != NY_BMP_READ_ALL && mode != NY_BMP_READ_HEADER_ONLY)
        status = StatusBmpBadMode;
    else
        status = bmp::readFile(record->FileName, mode == NY_BMP_READ_ALL, *descriptor, header);

    if (status == StatusOk && form == ReadForm::Bitmap) {
        if (descriptor->Pixels) {
            *bitmapOut = platform::bitmapFromDib(&header.Header, descriptor->Pixels);
            if (!*bitmapOut) status = StatusNoBitmap;
        } else {
            *bitmapOut = nullptr;
        }
        releaseBlock(*descriptor);
    }
    if (status != StatusOk) releaseBlock(*descriptor);

    record->Mode = callerMode & 0xFF;
    frame::report(bmp::kModuleInfo, status, start, on);
    return status;
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyBmpGetVersion(void) {
    return bmp::kModuleInfo.version();
}

NY_API uint32_t NY_CALL NyBmpReadInit(BmpReadParams* record, uint32_t length) {
    return frame::guarded([&] {
        return frame::initRecord(record, length, &kReadDefaults, sizeof kReadDefaults,
                                 offsetof(BmpReadParams, Length));
    });
}

NY_API uint32_t NY_CALL NyBmpRead(ImageDescriptor* descriptor, BmpReadParams* record) {
    return frame::guarded([&] { return readEntry(ReadForm::Plain, descriptor, record, nullptr, nullptr); });
}

NY_API uint32_t NY_CALL NyBmpReadBitmap(ImageDescriptor* descriptor, BmpReadParams* record,
                                        NyBitmapHandle* bitmapOut) {
    return frame::guarded(
        [&] { return readEntry(ReadForm::Bitmap, descriptor, record, nullptr, bitmapOut); });
}

NY_API uint32_t NY_CALL NyBmpReadDIB(ImageDescriptor* descriptor, BmpReadParams* record,
                                     HeaderBuffer* header) {
    return frame::guarded([&] { return readEntry(ReadForm::Dib, descriptor, record, header, nullptr); });
}

NY_API void NY_CALL NyBmpReadFreeMemory(NyMemoryHandle handle, void* pixels) {
    if (!handle && pixels) handle = platform::memHandle(pixels);
    if (!handle) return;
    if (pixels) platform::memUnlock(handle);
    platform::memFree(handle);
}
}
