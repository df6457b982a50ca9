// Finds the test program's TestSeam record (test builds only).
#include "platform/win32/test_seam.h"

#include <windows.h>

namespace ny::platform::win32 {

const TestSeam* testSeam() {
    // The program that started the process does not change, so one look-up serves every call.
    static const TestSeam* const seam = [] {
        auto* found =
            reinterpret_cast<const TestSeam*>(GetProcAddress(GetModuleHandleA(nullptr), "NyTestSeam"));
        return found && found->size == sizeof(TestSeam) ? found : nullptr;
    }();
    return seam;
}

} // namespace ny::platform::win32
