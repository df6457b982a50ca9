// The testSeam() of release DLLs: there is none, and nothing is looked up, so every call goes
// straight to the system whatever the host program exports.
#include "platform/win32/test_seam.h"

namespace ny::platform::win32 {

const TestSeam* testSeam() {
    return nullptr;
}

} // namespace ny::platform::win32
