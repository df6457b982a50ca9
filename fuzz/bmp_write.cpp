// The BMP writer on a small random image of any depth through one of its three entry forms, with
// random record modes; every file it reports as written must read back.
#include "fuzz/fuzz_support.h"
#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = inputFile(nullptr, 0) + ".out.bmp";
    Input in(data, size);
    const uint8_t mode = in.u8();
    BmpWriteParams record{file.c_str(), (mode & 7) == 7 ? mode : uint32_t(mode & NY_BMP_MODE_QUIET), 0,
                          sizeof(BmpWriteParams)};
    uint32_t status;
    {
        Picture picture(in, 200, false, true);
        Guard guard(in);
        status = runForms(picture, guard, &record, NyBmpWrite, NyBmpWriteBitmap, NyBmpWriteDIB);
    }
    if (status == 0) {
        BmpReadParams read{file.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0, sizeof(BmpReadParams)};
        ImageDescriptor image;
        if (NyBmpRead(&image, &read) != 0) __builtin_trap(); // a written file the reader refuses
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
    return 0;
}
