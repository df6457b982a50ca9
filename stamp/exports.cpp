// The exports of NyStmp32. The descriptor and DIB forms run through the shared entry frame; the
// bitmap form has its own entry, because its text goes straight into the caller's bitmap: no copy of
// the bits is made and none is written back.
#include "frame/entry.h"
#include "frame/report.h"
#include "nyvorn/stamp.h"
#include "stamp/module.h"
#include "stamp/stamp.h"

using namespace ny;
using frame::Status;

namespace {

struct StampModule {
    static constexpr frame::ModuleInfo info = stamp::moduleInfo;
    static constexpr StampParams defaults = stamp::defaultParams;
    static constexpr bool anyDepth = true;
    // The stamp's checks belong to its driver, which needs what they read.
    static Status check(frame::Call&) { return StatusOk; }
    static Status run(frame::Call& call) { return stamp::stampPixels(call, stamp::platformText()); }
};

using Entry = frame::Entry<StampModule>;

Status bitmapEntry(const ImageDescriptor* caller, StampParams* record, NyBitmapHandle bitmap) {
    const uint32_t start = platform::tickCount();
    if (!caller) return StatusNoImage;
    if (!record) return StatusNoParameters;
    const bool on = frame::reportWanted(*caller);
    platform::BitmapRecord description{};
    Status status = StatusNoBitmap;
    if (bitmap && platform::bitmapDescribe(bitmap, &description)) {
        frame::Call call;
        call.form = frame::Form::Bitmap;
        call.params = record;
        call.image = frame::bitmapDescriptor(description, *caller);
        status = stamp::stampBitmap(call, bitmap, stamp::platformText());
    }
    frame::report(stamp::moduleInfo, status, start, on);
    return status;
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyStampGetVersion32(void) {
    return Entry::version();
}

NY_API uint16_t NY_CALL NyStampInit32(StampParams* record, uint32_t length) {
    return frame::guarded16([&] { return Entry::init(record, length); });
}

NY_API uint16_t NY_CALL NyStamp32(const ImageDescriptor* descriptor, StampParams* record) {
    return frame::guarded16([&] { return Entry::plain(descriptor, record); });
}

NY_API uint16_t NY_CALL NyStampBitmap32(const ImageDescriptor* descriptor, StampParams* record,
                                        NyBitmapHandle bitmap) {
    return frame::guarded16([&] { return bitmapEntry(descriptor, record, bitmap); });
}

NY_API uint16_t NY_CALL NyStampDIB32(const ImageDescriptor* descriptor, StampParams* record,
                                     const NyBitmapInfoHeader* header) {
    return frame::guarded16([&] { return Entry::dib(descriptor, record, header); });
}

} // extern "C"
