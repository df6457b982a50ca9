// Skew detection, straightening and registration on a random record (operations, method, skew,
// target, margin, search width, units, shear mode) and a small random image through one of its
// three entry forms. A failing call must leave every pixel as it was.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/skew.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto record = std::make_unique<SkewParams>(in.record<SkewParams>());
    const uint8_t how = in.u8();
    // Mostly a skew that can be used, and margins and widths that fit a small image.
    if (how & 1) {
        record->SkewDy = 1 + int32_t(uint32_t(record->SkewDy) % 4000);
        record->SkewDx %= record->SkewDy + 1;
    }
    if (how & 2) record->Margin %= 64;
    if (how & 4) record->SearchWidth %= 400;
    if (how & 8) record->Units %= 3, record->SearchUnits %= 3;
    if (how & 16) record->TargetX %= 400, record->TargetY %= 400;
    if (how & 32) record->Method %= 3; // mostly a method that exists, each as often
    Picture picture(in, 320);
    Guard guard(in);
    runForms(picture, guard, record.get(), NySkew32, NySkewBitmap32, NySkewDIB32);
    return 0;
}
