// The exports of NyStmp32: the frame's entry forms around the stamp driver. The bitmap form draws
// the text straight into the caller's bitmap: no copy of the bits is made and none is written back.
#include "frame/entry.h"
#include "nyvorn/stamp.h"
#include "stamp/driver.h"
#include "stamp/module.h"

using namespace ny;
using frame::Status;

namespace {

struct StampModule {
    static constexpr frame::ModuleInfo info = stamp::kModuleInfo;
    static constexpr StampParams defaults = stamp::kDefaultParams;
    static constexpr bool anyDepth = true;
    // The stamp's checks belong to its driver, which needs what they read.
    static Status check(frame::Call&) { return StatusOk; }
    static Status run(frame::Call& call) { return stamp::stampPixels(call, stamp::platformText()); }
    static Status drawInBitmap(frame::Call& call, platform::BitmapHandle bitmap) {
        return stamp::stampBitmap(call, bitmap, stamp::platformText());
    }
};

using Export = frame::Entry<StampModule>::Export;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyStampGetVersion32(void) {
    return Export::version();
}

NY_API uint16_t NY_CALL NyStampInit32(StampParams* record, uint32_t length) {
    return Export::init(record, length);
}

NY_API uint16_t NY_CALL NyStamp32(const ImageDescriptor* descriptor, StampParams* record) {
    return Export::plain(descriptor, record);
}

NY_API uint16_t NY_CALL NyStampBitmap32(const ImageDescriptor* descriptor, StampParams* record,
                                        NyBitmapHandle bitmap) {
    return Export::bitmap(descriptor, record, bitmap);
}

NY_API uint16_t NY_CALL NyStampDIB32(const ImageDescriptor* descriptor, StampParams* record,
                                     const NyBitmapInfoHeader* header) {
    return Export::dib(descriptor, record, header);
}

} // extern "C"
