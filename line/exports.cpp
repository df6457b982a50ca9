// The exports of NyLine32.
#include "frame/entry.h"
#include "line/driver.h"
#include "nyvorn/line.h"

using namespace ny;

namespace {

struct LineModule {
    static constexpr frame::ModuleInfo info{"NyLine32.DLL", 1, 30};
    static constexpr LineParams defaults{32, 80, 80, 0, 1, 0, 0, 10.0f, 1.0f, 3, 32};
    static frame::Status run(frame::Call& call) {
        return line::removeLines(call.image, call.record<const LineParams>());
    }
};

using Export = frame::Entry<LineModule>::Export;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyLineGetVersion32(void) {
    return Export::version();
}

NY_API uint16_t NY_CALL NyLineInit32(LineParams* params, uint32_t length) {
    return Export::init(params, length);
}

NY_API uint16_t NY_CALL NyLine32(const ImageDescriptor* image, const LineParams* params) {
    return Export::plain(image, params);
}

NY_API uint16_t NY_CALL NyLineBitmap32(const ImageDescriptor* image, const LineParams* params,
                                       NyBitmapHandle bitmap) {
    return Export::bitmap(image, params, bitmap);
}

NY_API uint16_t NY_CALL NyLineDIB32(const ImageDescriptor* image, const LineParams* params,
                                    const NyBitmapInfoHeader* header) {
    return Export::dib(image, params, header);
}
}
