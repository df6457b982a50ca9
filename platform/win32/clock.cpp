// Tick count and multiply-divide: the system's own.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/test_seam.h"

namespace ny::platform {

uint32_t tickCount() {
    uint32_t scripted;
    if (const win32::TestSeam* seam = win32::testSeam(); seam && seam->clock(&scripted)) return scripted;
    return GetTickCount();
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    return MulDiv(a, b, c);
}

} // namespace ny::platform
