// Kelvaro: reads the symbols on pictures of boards and logs them with the board's identification.
#include <windows.h>

#include "frontend/win32/main_window.h"
#include "frontend/win32/win32_services.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    kelvaro::Win32Services services;
    kelvaro::MainWindow window(services);
    if (!window.create(instance, show)) {
        MessageBoxA(nullptr, "The window could not be made.", "Kelvaro", MB_OK | MB_ICONERROR);
        return 1;
    }
    services.setOwner(window.handle());
    return kelvaro::runMessageLoop(window.handle());
}
