// What the board window needs of Windows: the open dialog (GetOpenFileName), message boxes, picture
// files (BMP through the system's loader, other kinds through the generic image reader), and the
// outside readers bound by name at their first use.
#pragma once

#include <windows.h>

#include "frontend/core/board_session.h"

namespace kelvaro {

class Win32Services : public Services {
  public:
    explicit Win32Services(HWND owner = nullptr) : owner_(owner) {}
    ~Win32Services() override;
    Win32Services(const Win32Services&) = delete;
    Win32Services& operator=(const Win32Services&) = delete;
    void setOwner(HWND owner) { owner_ = owner; }

    std::string chooseFile(const std::string& filter, const std::string& folder) override;
    void message(const std::string& text, const std::string& title) override;
    bool ask(const std::string& text, const std::string& title) override;
    std::optional<Picture> loadPicture(const std::string& file, std::string& why) override;
    std::string programFolder() override;
    std::string cacheFolder() override;
    Ny1ReadDIBFunction imageRead(std::string& why) override;
    Ny1ReadFreeMemoryFunction imageFree(std::string& why) override;
    Ny7ReadDIBFunction symbolRead(std::string& why) override;
    Ny7ReadFreeMemoryFunction symbolFree(std::string& why) override;

    // The dialog's filter ("Text|pattern|Text|pattern") as GetOpenFileName takes it: the same
    // pairs, each part ended by a NUL, the whole by a second NUL.
    static std::string dialogFilter(const std::string& filter);

  private:
    // Finds `routine` in the library `name`, loading it from the program's folder first, then from
    // the system's search path.
    FARPROC bind(HMODULE& library, const char* name, const char* routine, std::string& why);

    HWND owner_;
    HMODULE imageReader_ = nullptr, symbolReader_ = nullptr;
};

// A BMP file loaded by the system (LoadImage as a device-independent section) at 24 bits, rows
// top-down; nothing when the system cannot load it.
std::optional<Picture> loadBitmapFile(const std::string& file);

} // namespace kelvaro
