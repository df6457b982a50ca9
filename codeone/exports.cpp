// The exports of Ny5w32: the frame's entry forms around the writer's driver.
#include "codeone/dib_header.h"
#include "codeone/driver.h"
#include "frame/entry.h"
#include "nyvorn/codeone.h"

using namespace ny;
using frame::Call;
using frame::Status;

namespace {

// Binds the frame's generic entry forms to this writer by supplying its module data, default
// record and driver steps. The exports below hold no logic of their own: four hand their arguments
// to a form of Export, while the size query calls the driver directly.
struct CodeOneModule {
    static constexpr frame::ModuleInfo info = codeone::kModuleInfo;
    static constexpr CodeOneWriteParams defaults = codeone::kDefaultParams;
    // Has to come before run: writeSymbol covers only what follows the image checks and leaves
    // them to this step.
    static Status check(Call& call) { return codeone::checkImage(call); }
    static Status run(Call& call) { return codeone::writeSymbol(call); }
    static Status dibImage(Call& call, const ImageDescriptor& caller) {
        // The qualification matters, since a plain dibImage here would find this member and
        // recurse.
        return codeone::dibImage(call, caller);
    }
    using StatusWord = uint32_t; // the writer's header returns 32-bit statuses
};

using Export = frame::Entry<CodeOneModule>::Export;

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyCodeOneWriteGetVersion(void) {
    return Export::version();
}

NY_API uint32_t NY_CALL NyCodeOneWriteInit(CodeOneWriteParams* record, uint32_t length) {
    return Export::init(record, length);
}

NY_API uint32_t NY_CALL NyCodeOneWrite(const ImageDescriptor* descriptor, CodeOneWriteParams* record) {
    return Export::plain(descriptor, record);
}

NY_API uint32_t NY_CALL NyCodeOneWriteBitmap(const ImageDescriptor* descriptor, CodeOneWriteParams* record,
                                             NyBitmapHandle bitmap) {
    return Export::bitmap(descriptor, record, bitmap);
}

NY_API uint32_t NY_CALL NyCodeOneWriteDIB(const ImageDescriptor* descriptor, CodeOneWriteParams* record,
                                          const void* header) {
    return Export::dib(descriptor, record, header);
}

NY_API uint32_t NY_CALL NyCodeOneWriteGetSize(const ImageDescriptor* descriptor, CodeOneWriteParams* record) {
    // No pixels are painted for a size query, so it bypasses CodeOneModule's check and run; the
    // answer goes back through the caller's record.
    return frame::guarded([&] { return codeone::symbolSize(descriptor, record); });
}
}
