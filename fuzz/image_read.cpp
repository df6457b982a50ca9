// The generic image reader on the input as a file (BMP, TIFF and PNG are told apart by their first
// bytes), in one of its two modes chosen by the input's last byte (the byte before it may make a
// platform call fail). A successful read must hand out a block that holds every row the
// descriptor claims; a failed one must hand out nothing.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = ny::fuzz::inputFile(data, size);
    const std::size_t tail = std::min<std::size_t>(size, 2);
    ny::fuzz::Input choice(data + size - tail, tail);
    ny::fuzz::Guard guard(choice);
    const uint8_t selector = choice.u8();
    ImageReadParams record{};
    record.FileName = file.c_str();
    record.Mode = selector & 4 ? NY_IMAGE_READ_HEADER_ONLY : NY_IMAGE_READ_ALL;
    record.Length = sizeof record;
    ImageDescriptor image;
    HeaderBuffer header;
    guard.arm();
    const uint32_t status = Ny1ReadDIB(&image, &record, &header);
    guard.disarm();
    if (status != 0 && (image.Pixels || image.MemoryHandle)) __builtin_trap();
    if (status == 0 && image.MemoryHandle) {
        const int64_t claimed = int64_t(image.Height) * image.BytesPerRow;
        if (int64_t(NyPlatformMemSize(image.MemoryHandle)) < claimed) __builtin_trap();
        Ny1ReadFreeMemory(image.MemoryHandle, &image.Pixels);
    }
    guard.check();
    return 0;
}
