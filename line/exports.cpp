// The exports of NyLine32.
#include "frame/entry.h"
#include "line/remove_lines.h"
#include "nyvorn/line.h"

using namespace ny;

namespace {

struct LineModule {
    static constexpr frame::ModuleInfo info{"NyLine32.DLL", 1, 30};
    static constexpr LineParams defaults{32, 80, 80, 0, 1, 0, 0, 10.0f, 1.0f, 3, 32};
    static frame::Status run(frame::Call& call) { return line::removeLines(call.image, call.params); }
};

using Entry = frame::Entry<LineModule>;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyLineGetVersion32(void) {
    return Entry::version();
}

NY_API uint16_t NY_CALL NyLineInit32(LineParams* params, uint32_t length) {
    return frame::guarded16([&] { return Entry::init(params, length); });
}

NY_API uint16_t NY_CALL NyLine32(const ImageDescriptor* image, const LineParams* params) {
    return frame::guarded16([&] { return Entry::plain(image, const_cast<LineParams*>(params)); });
}

NY_API uint16_t NY_CALL NyLineBitmap32(const ImageDescriptor* image, const LineParams* params,
                                       NyBitmapHandle bitmap) {
    return frame::guarded16([&] { return Entry::bitmap(image, const_cast<LineParams*>(params), bitmap); });
}

NY_API uint16_t NY_CALL NyLineDIB32(const ImageDescriptor* image, const LineParams* params,
                                    const NyBitmapInfoHeader* header) {
    return frame::guarded16([&] { return Entry::dib(image, const_cast<LineParams*>(params), header); });
}
}
