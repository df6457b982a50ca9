// Line removal on a random record (lengths, directions, ratios including NaN and infinities,
// passes, the record's length) and a small random image through one of its three entry forms. A
// failing call must leave every pixel as it was.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/line.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto record = std::make_unique<LineParams>(in.record<LineParams>());
    const uint8_t how = in.u8();
    // Mostly lengths that lines in a small image can pass.
    if (how & 1) record->MinHorizontalLength %= 400;
    if (how & 2) record->MinVerticalLength %= 400;
    if (how & 4) record->MinRunLength %= 400;
    if (how & 8) record->Length %= 40;
    // (Small images keep a run within milliseconds under the sanitizers.)
    Picture picture(in, 160);
    Guard guard(in);
    runForms(picture, guard, record.get(), NyLine32, NyLineBitmap32, [](auto* d, auto* r, void* header) {
        return NyLineDIB32(d, r, static_cast<const NyBitmapInfoHeader*>(header));
    });
    return 0;
}
