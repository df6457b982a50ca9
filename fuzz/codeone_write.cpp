// The Code One writer on a random record (flags, version, structured append, units, area, module
// size, colours, the record's length) and random data, painting into a small random image through
// one of its three entry forms, or asked only for the symbol's size. A failing call must leave
// every pixel as it was.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/codeone.h"
#include "nyvorn/platform.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto record = std::make_unique<CodeOneWriteParams>(in.record<CodeOneWriteParams>());
    const uint8_t how = in.u8();
    // Mostly a real version code, so that the writer gets past its first checks.
    if (how & 1) record->Version %= 11;
    if (how & 2) record->ModuleSize %= 64;
    if (how & 4) record->Units %= 3;
    // The data: exactly DataLength bytes, or a zero-terminated string when DataLength is 0.
    // Mostly short messages; one in eight up to beyond what version H holds (long messages cost
    // the encoder's look-ahead most of a millisecond).
    const std::size_t length = (in.u8() & 7) == 7 ? in.u16() % 3072 : in.u8();
    std::vector<uint8_t> bytes(length + 1);
    in.bytes(bytes.data(), length);
    bytes[length] = 0;
    NyMemoryHandle dataHandle = nullptr;
    record->Data = nullptr;
    record->DataHandle = nullptr;
    record->DataLength = how & 8 ? 0 : uint32_t(length);
    if (how & 8 || length == 0)
        record->Data = bytes.data();
    else if (how & 16) {
        dataHandle = NyPlatformMemAlloc(NY_MEM_MOVEABLE, length);
        std::memcpy(NyPlatformMemLock(dataHandle), bytes.data(), length);
        NyPlatformMemUnlock(dataHandle);
        record->DataHandle = dataHandle;
    } else if (!(how & 32)) {
        bytes.resize(length); // exactly the bytes the record names
        record->Data = bytes.data();
    }
    {
        Picture picture(in, 512, false, true);
        Guard guard(in);
        if (how & 0x80) {
            guard.arm();
            NyCodeOneWriteGetSize(&picture.descriptor, record.get());
            guard.check();
        } else {
            runForms(picture, guard, record.get(), NyCodeOneWrite, NyCodeOneWriteBitmap, NyCodeOneWriteDIB);
        }
    }
    if (dataHandle) NyPlatformMemFree(dataHandle);
    return 0;
}
