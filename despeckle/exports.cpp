// The exports of NyDspk32. The frame supplies the three entry forms; the module's driver replaces
// the frame's check step and runs crop and the speck filter.
#include "despeckle/driver.h"
#include "despeckle/module.h"
#include "frame/entry.h"

using namespace ny;

namespace {

struct DespeckleModule {
    static constexpr frame::ModuleInfo info = despeckle::moduleInfo;
    static constexpr DespeckleParams defaults = despeckle::defaultParams;
    static frame::Status check(frame::Call& call) { return despeckle::checkImage(call); }
    static frame::Status run(frame::Call& call) { return despeckle::runDriver(call); }
};

using Entry = frame::Entry<DespeckleModule>;

void* record(const DespeckleParams* params) {
    return const_cast<DespeckleParams*>(params);
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyDspkGetVersion32(void) {
    return Entry::version();
}

NY_API uint16_t NY_CALL NyDspkInit32(DespeckleParams* params, uint32_t length) {
    return frame::guarded16([&] { return Entry::init(params, length); });
}

NY_API uint16_t NY_CALL NyDspk32(const ImageDescriptor* descriptor, const DespeckleParams* params) {
    return frame::guarded16([&] {
        // Unlike the frame's plain form, a missing record is refused before the report switch is
        // set, as in the other two forms: no report box.
        if (descriptor && !params) return frame::Status(StatusNoParameters);
        return Entry::plain(descriptor, record(params));
    });
}

NY_API uint16_t NY_CALL NyDspkBitmap32(const ImageDescriptor* descriptor, const DespeckleParams* params,
                                       NyBitmapHandle bitmap) {
    return frame::guarded16([&] { return Entry::bitmap(descriptor, record(params), bitmap); });
}

NY_API uint16_t NY_CALL NyDspkDIB32(const ImageDescriptor* descriptor, const DespeckleParams* params,
                                    const NyBitmapInfoHeader* header) {
    return frame::guarded16([&] { return Entry::dib(descriptor, record(params), header); });
}
}
