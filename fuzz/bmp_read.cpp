// The BMP reader through its three reading forms, header-only and whole.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = ny::fuzz::inputFile(data, size);
    const long blocks = NyPlatformMemBlockCount();
    for (uint32_t mode : {NY_BMP_READ_ALL, NY_BMP_READ_HEADER_ONLY}) {
        BmpReadParams record{file.c_str(), mode | NY_BMP_MODE_QUIET, 0, sizeof(BmpReadParams)};
        ImageDescriptor image;
        HeaderBuffer header;
        if (NyBmpRead(&image, &record) == 0) NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        if (NyBmpReadDIB(&image, &record, &header) == 0) {
            // Touch every pixel byte the descriptor claims, so a short block shows up.
            if (image.Pixels) {
                volatile uint8_t sum = 0;
                const auto* p = static_cast<const uint8_t*>(image.Pixels);
                for (int64_t i = 0; i < int64_t(image.Height) * image.BytesPerRow; i += 61) sum = sum + p[i];
            }
            NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        }
        NyBitmapHandle bitmap = nullptr;
        if (NyBmpReadBitmap(&image, &record, &bitmap) == 0 && bitmap) NyPlatformBitmapDelete(bitmap);
    }
    if (NyPlatformMemBlockCount() != blocks) __builtin_trap(); // a block left allocated
    return 0;
}
