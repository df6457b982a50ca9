#include "frontend/win32/win32_services.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>

#include "frontend/core/board_file.h"
#include "frontend/core/reader_picture.h"

namespace kelvaro {
namespace {

constexpr const char* ProgramTitle = "Kelvaro";

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isBmpFile(const std::string& file) {
    char magic[2] = {};
    HANDLE in = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const bool read = ReadFile(in, magic, sizeof magic, &got, nullptr) && got == sizeof magic;
    CloseHandle(in);
    return read && magic[0] == 'B' && magic[1] == 'M';
}

} // namespace

Win32Services::~Win32Services() {
    if (imageReader_) FreeLibrary(imageReader_);
    if (symbolReader_) FreeLibrary(symbolReader_);
}

std::string Win32Services::dialogFilter(const std::string& filter) {
    std::string out = filter;
    for (char& c : out)
        if (c == '|') c = '\0';
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

std::string Win32Services::chooseFile(const std::string& filter, const std::string& folder) {
    const std::string pairs = dialogFilter(filter);
    char file[MAX_PATH * 4] = {};
    OPENFILENAMEA dialog{};
    // The size of the record as systems before Windows 2000 know it: every system takes it.
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = pairs.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // The session remembers the folder itself; the dialog leaves the current folder alone.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    return GetOpenFileNameA(&dialog) ? std::string(file) : std::string();
}

void Win32Services::message(const std::string& text, const std::string& title) {
    MessageBoxA(owner_, text.c_str(), title.empty() ? ProgramTitle : title.c_str(), MB_OK);
}

bool Win32Services::ask(const std::string& text, const std::string& title) {
    return MessageBoxA(owner_, text.c_str(), title.empty() ? ProgramTitle : title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::optional<Picture> loadBitmapFile(const std::string& file) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    if (!bitmap) return std::nullopt;
    BITMAP info{};
    std::optional<Picture> picture;
    if (GetObjectA(bitmap, sizeof info, &info) == sizeof info && info.bmWidth > 0 && info.bmHeight > 0) {
        Picture p = Picture::sized(info.bmWidth, info.bmHeight);
        // Every depth as 24 bits, top row first (a negative height asks for that order).
        BITMAPINFO want{};
        want.bmiHeader.biSize = sizeof want.bmiHeader;
        want.bmiHeader.biWidth = p.width;
        want.bmiHeader.biHeight = -p.height;
        want.bmiHeader.biPlanes = 1;
        want.bmiHeader.biBitCount = 24;
        want.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        if (GetDIBits(screen, bitmap, 0, UINT(p.height), p.bytes.data(), &want, DIB_RGB_COLORS) == p.height)
            picture = std::move(p);
        ReleaseDC(nullptr, screen);
    }
    DeleteObject(bitmap);
    return picture;
}

std::optional<Picture> Win32Services::loadPicture(const std::string& file, std::string& why) {
    // A BMP whose rows the file does not hold would load with made-up rows.
    if (std::string fault = bmpFault(file); !fault.empty()) {
        why = fault;
        return std::nullopt;
    }
    // BMP files through the system, every other kind through the generic image reader; BMP files the
    // system does not take (the rarer depths and compressions) through that reader too.
    if (isBmpFile(file))
        if (std::optional<Picture> picture = loadBitmapFile(file)) return picture;
    return readThroughImageReader(*this, file, why);
}

std::string Win32Services::programFolder() {
    char path[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n == 0 || n >= sizeof path ? std::string(".") : folderOf(path);
}

std::string Win32Services::cacheFolder() {
    char path[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
        return std::string(path) + "\\Kelvaro";
    const DWORD n = GetTempPathA(sizeof path, path);
    return n == 0 || n >= sizeof path ? std::string(".") : std::string(path) + "Kelvaro";
}

FARPROC Win32Services::bind(HMODULE& library, const char* name, const char* routine, std::string& why) {
    if (!library) {
        const std::string beside = programFolder() + "\\" + name + ".dll";
        library = LoadLibraryA(beside.c_str());
        if (!library) library = LoadLibraryA((std::string(name) + ".dll").c_str());
        if (!library) {
            why = std::string("The library ") + name + " could not be loaded (system error " +
                  std::to_string(GetLastError()) + ").";
            return nullptr;
        }
    }
    FARPROC address = GetProcAddress(library, routine);
    if (!address) why = std::string("The routine ") + routine + " is missing from " + name + ".";
    return address;
}

Ny1ReadDIBFunction Win32Services::imageRead(std::string& why) {
    return reinterpret_cast<Ny1ReadDIBFunction>(
        reinterpret_cast<void*>(bind(imageReader_, "Ny132", "Ny1ReadDIB", why)));
}
Ny1ReadFreeMemoryFunction Win32Services::imageFree(std::string& why) {
    return reinterpret_cast<Ny1ReadFreeMemoryFunction>(
        reinterpret_cast<void*>(bind(imageReader_, "Ny132", "Ny1ReadFreeMemory", why)));
}
Ny7ReadDIBFunction Win32Services::symbolRead(std::string& why) {
    return reinterpret_cast<Ny7ReadDIBFunction>(
        reinterpret_cast<void*>(bind(symbolReader_, "Ny7r32", "Ny7ReadDIB", why)));
}
Ny7ReadFreeMemoryFunction Win32Services::symbolFree(std::string& why) {
    return reinterpret_cast<Ny7ReadFreeMemoryFunction>(
        reinterpret_cast<void*>(bind(symbolReader_, "Ny7r32", "Ny7ReadFreeMemory", why)));
}

} // namespace kelvaro
