// The exports of NySkew32: the frame's entry forms around the deskew driver.
#include "frame/entry.h"
#include "nyvorn/skew.h"
#include "skew/driver.h"
#include "skew/module.h"

using namespace ny;
using frame::Call;
using frame::Status;

namespace {

constexpr SkewParams kDefaults{sizeof(SkewParams), 0, 0, 0, 0, 0, 400, 0, 0, 1, 0, 0, 0, 0};

struct SkewModule {
    static constexpr frame::ModuleInfo info = skew::kModuleInfo;
    static constexpr SkewParams defaults = kDefaults;
    // prepareSkew is the check (its failures unlock and show the box like any other); the context
    // it fills is what the operation works from.
    using Context = skew::Context;
    static Status check(Call& call, Context& c) { return skew::prepareSkew(call, c); }
    static Status run(Call& call, Context& c) { return skew::runSkew(call, c); }
};

using Export = frame::Entry<SkewModule>::Export;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NySkewGetVersion32(void) {
    return Export::version();
}

NY_API uint16_t NY_CALL NySkewInit32(SkewParams* record, uint32_t length) {
    return Export::init(record, length);
}

NY_API uint16_t NY_CALL NySkew32(const ImageDescriptor* descriptor, SkewParams* record) {
    return Export::plain(descriptor, record);
}

NY_API uint16_t NY_CALL NySkewBitmap32(const ImageDescriptor* descriptor, SkewParams* record,
                                       NyBitmapHandle bitmap) {
    return Export::bitmap(descriptor, record, bitmap);
}

NY_API uint16_t NY_CALL NySkewDIB32(const ImageDescriptor* descriptor, SkewParams* record,
                                    const void* header) {
    return Export::dib(descriptor, record, header);
}
}
