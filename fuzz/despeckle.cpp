// Speck removal and crop on a random record (margins in each unit, mode, the component filter's
// bits and size, switches, the record's length) and a small random image through one of its three entry forms. A failing call must
// leave every pixel as it was.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/despeckle.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto record = std::make_unique<DespeckleParams>(in.record<DespeckleParams>());
    const uint8_t how = in.u8();
    // Mostly the switches on and margins that fall inside a small image.
    if (how & 1) record->Despeckle = 1, record->SpeckMode %= 6;
    if (how & 2) record->Crop = 1, record->Units %= 3;
    if (how & 4) record->Top %= 300, record->Left %= 300, record->Right %= 300, record->Bottom %= 300;
    if (how & 8) record->Length %= 32;
    // Often the component filter, with sizes that matter on a small image.
    if (how & 16) record->Components &= 7, record->SpeckSize %= 12;
    Picture picture(in, 320);
    Guard guard(in);
    runForms(picture, guard, record.get(), NyDspk32, NyDspkBitmap32, [](auto* d, auto* r, void* header) {
        return NyDspkDIB32(d, r, static_cast<const NyBitmapInfoHeader*>(header));
    });
    return 0;
}
