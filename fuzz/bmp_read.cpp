// The BMP reader on the input as a file, through one of its three reading forms and one of its
// two modes, chosen by the input's last byte (the byte before it may make a platform call fail).
// A successful read must hand out a block that holds every row the descriptor claims; a failed
// one must hand out nothing; no call may leave a block or a bitmap behind.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = ny::fuzz::inputFile(data, size);
    ny::fuzz::quietBoxes();
    const std::size_t tail = std::min<std::size_t>(size, 2);
    ny::fuzz::Input choice(data + size - tail, tail);
    ny::fuzz::Guard guard(choice);
    const uint8_t selector = choice.u8();
    const uint32_t mode = selector & 4 ? NY_BMP_READ_HEADER_ONLY : NY_BMP_READ_ALL;
    // Mostly quiet; now and then the report box (answered at once).
    BmpReadParams record{file.c_str(), mode | ((selector & 0x38) == 0x38 ? 0 : NY_BMP_MODE_QUIET), 0,
                         sizeof(BmpReadParams)};
    ImageDescriptor image;
    guard.arm();
    uint32_t status;
    switch (selector & 3) {
    case 0:
    case 3: {
        HeaderBuffer header;
        status = NyBmpReadDIB(&image, &record, &header);
        break;
    }
    case 1:
        status = NyBmpRead(&image, &record);
        break;
    default: {
        NyBitmapHandle bitmap = nullptr;
        status = NyBmpReadBitmap(&image, &record, &bitmap);
        if (status == 0 && bitmap) NyPlatformBitmapDelete(bitmap);
        if (image.Pixels || image.MemoryHandle) __builtin_trap(); // the bitmap form keeps no block
        break;
    }
    }
    guard.disarm();
    if (status != 0 && (image.Pixels || image.MemoryHandle)) __builtin_trap();
    if (status == 0 && image.MemoryHandle) {
        const int64_t claimed = int64_t(image.Height) * image.BytesPerRow;
        if (int64_t(NyPlatformMemSize(image.MemoryHandle)) < claimed) __builtin_trap();
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
    guard.check();
    return 0;
}
