// The exports of NyDspk32. The frame supplies the three entry forms; the module's driver replaces
// the frame's check step and runs crop and the speck filter.
#include "despeckle/driver.h"
#include "despeckle/module.h"
#include "frame/entry.h"

using namespace ny;

namespace {

struct DespeckleModule {
    static constexpr frame::ModuleInfo info = despeckle::kModuleInfo;
    static constexpr DespeckleParams defaults = despeckle::kDefaultParams;
    // Unlike the frame's usual descriptor form, a missing record is refused before the report
    // switch is read, as in the other two forms: no report box.
    static constexpr bool plainNeedsRecord = true;
    static frame::Status check(frame::Call& call) { return despeckle::checkImage(call); }
    static frame::Status run(frame::Call& call) { return despeckle::runDriver(call); }
};

using Export = frame::Entry<DespeckleModule>::Export;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyDspkGetVersion32(void) {
    return Export::version();
}

NY_API uint16_t NY_CALL NyDspkInit32(DespeckleParams* params, uint32_t length) {
    return Export::init(params, length);
}

NY_API uint16_t NY_CALL NyDspk32(const ImageDescriptor* descriptor, const DespeckleParams* params) {
    return Export::plain(descriptor, params);
}

NY_API uint16_t NY_CALL NyDspkBitmap32(const ImageDescriptor* descriptor, const DespeckleParams* params,
                                       NyBitmapHandle bitmap) {
    return Export::bitmap(descriptor, params, bitmap);
}

NY_API uint16_t NY_CALL NyDspkDIB32(const ImageDescriptor* descriptor, const DespeckleParams* params,
                                    const NyBitmapInfoHeader* header) {
    return Export::dib(descriptor, params, header);
}
}
