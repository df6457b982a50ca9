// The stamp on a random record (flags, style, text mode, units, box, validation area, font size,
// colours, the record's length) with unterminated text and face-name fields, drawing into a small
// random image through one of its three entry forms. A failing call must leave every pixel as it
// was.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/stamp.h"

using namespace ny::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto record = std::make_unique<StampParams>(in.record<StampParams>());
    const uint8_t how = in.u8();
    // Mostly the sizes of real stamps, so that the calls get to drawing; now and then anything.
    // (A line costs in proportion to its cell's area, glyphs and working bitmap: tall cells come rarely.)
    if ((how & 0x61) != 0x61) record->FontSize %= 48;
    // Short texts mostly; one input in two keeps all 64 bytes, zero-terminated or not.
    if (how & 0x80) record->Text[in.u8() % 16] = 0;
    if (how & 2) record->Units %= 3;
    if (how & 4) record->Flags &= 0xF;
    // Mostly a face the platform knows: looking up an unknown name is slow and reaches no new code.
    static const char* faces[] = {"", "Arial", "Courier New", "Times New Roman"};
    if ((how & 0x18) != 0x18) {
        std::memset(record->FaceName, 0, sizeof record->FaceName);
        std::strcpy(record->FaceName, faces[how >> 3 & 3]);
    }
    Picture picture(in, 256);
    Guard guard(in);
    runForms(picture, guard, record.get(), NyStamp32, NyStampBitmap32, [](auto* d, auto* r, void* header) {
        return NyStampDIB32(d, r, static_cast<const NyBitmapInfoHeader*>(header));
    });
    return 0;
}
