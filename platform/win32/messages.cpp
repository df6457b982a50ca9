// Message boxes, the alert beep, debugger output and the last-error code: the system's own.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/test_seam.h"

namespace ny::platform {

void* activeWindow() {
    return GetActiveWindow();
}

int messageBox(void* owner, const char* text, const char* title, uint32_t style) {
    if (const win32::TestSeam* seam = win32::testSeam()) seam->beforeBox();
    return MessageBoxA(static_cast<HWND>(owner), text ? text : "", title, style);
}

void messageBeep(uint32_t type) {
    MessageBeep(type);
}

void debugOutput(const char* text) {
    OutputDebugStringA(text ? text : "");
}

uint32_t lastError() {
    return GetLastError();
}

} // namespace ny::platform
