// The platform's test interface (nyvorn/platform.h) for the Windows build, over the system's own
// memory blocks, bitmaps and message boxes, and the seam through which scripted failures, the
// scripted clock and the block counts reach the platform code inside every module DLL
// (platform/win32/test_seam.h). Linked into every test program of the Windows build.
//
// Message boxes are real: a thread that is about to show one gets a CBT hook (one per thread),
// which reads the box's text, title, icon and buttons when the box is activated, hands them to
// the installed message handler (or writes them to standard error, as the Linux platform does
// without a handler) and presses the button the handler chose, so no box ever waits for a user.
// Debugger output is caught by a vectored exception handler, which sees the text of every
// OutputDebugStringA before a debugger would.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nyvorn/platform.h"
#include "platform/platform.h"
#include "platform/win32/test_seam.h"

namespace {

using ny::platform::win32::Counted;
using ny::platform::win32::TestSeam;

thread_local long faultCountdown[NyFaultKinds] = {};

struct ScriptedClock {
    bool enabled = false;
    uint32_t next = 0, step = 0;
};
thread_local ScriptedClock scriptedClock;

std::atomic<long> blockCount{0}, bitmapCount{0};

struct Handlers {
    std::mutex mutex;
    NyMessageHandler message = nullptr;
    void* messageContext = nullptr;
    NyDebugHandler debug = nullptr;
    void* debugContext = nullptr;
    void* debugCatcher = nullptr;
};
Handlers& handlers() {
    static Handlers h;
    return h;
}

bool fail(int kind) {
    if (kind < 0 || kind >= NyFaultKinds) return false;
    long& n = faultCountdown[kind];
    if (n <= 0) return false;
    return --n == 0;
}

bool clock(uint32_t* now) {
    if (!scriptedClock.enabled) return false;
    *now = scriptedClock.next;
    scriptedClock.next += scriptedClock.step;
    return true;
}

void counted(Counted what, int delta) {
    (what == Counted::MemoryBlock ? blockCount : bitmapCount) += delta;
}

// --- Message boxes -----------------------------------------------------------------------------

constexpr int BoxTextId = 0xFFFF; // the static control that holds a message box's text

std::string windowText(HWND window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), int(text.size()))));
    return text;
}

struct BoxContents {
    std::string text, title;
    uint32_t icon = 0;
    std::vector<int> buttons; // in the order the box holds them
};

BOOL CALLBACK readChild(HWND child, LPARAM context) {
    auto& box = *reinterpret_cast<BoxContents*>(context);
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(cls, "Button") == 0) {
        box.buttons.push_back(GetDlgCtrlID(child));
    } else if (lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        const struct {
            LPCSTR id;
            uint32_t style;
        } icons[] = {{IDI_HAND, MB_ICONHAND},
                     {IDI_QUESTION, MB_ICONQUESTION},
                     {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                     {IDI_ASTERISK, MB_ICONASTERISK}};
        for (const auto& i : icons)
            if (icon && icon == LoadIconA(nullptr, i.id)) box.icon = i.style;
    }
    return TRUE;
}

// The MB_ button style of a set of buttons.
uint32_t buttonStyle(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    const struct {
        std::vector<int> ids;
        uint32_t style;
    } kinds[] = {{{IDOK}, MB_OK},
                 {{IDOK, IDCANCEL}, MB_OKCANCEL},
                 {{IDABORT, IDRETRY, IDIGNORE}, MB_ABORTRETRYIGNORE},
                 {{IDCANCEL, IDYES, IDNO}, MB_YESNOCANCEL},
                 {{IDYES, IDNO}, MB_YESNO},
                 {{IDCANCEL, IDRETRY}, MB_RETRYCANCEL}};
    for (const auto& k : kinds)
        if (k.ids == ids) return k.style;
    return MB_OK;
}

thread_local HHOOK boxHook = nullptr;
thread_local HWND handledBox = nullptr; // a box is activated more than once; it is read once

void answerBox(HWND box) {
    // Windows are shared between processes: when this thread's box goes, the box of another test
    // program may be activated, and this hook hears of it. Only this thread's boxes are answered.
    if (box == handledBox || GetWindowThreadProcessId(box, nullptr) != GetCurrentThreadId()) return;
    char cls[16] = {};
    GetClassNameA(box, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") != 0) return;
    HWND textControl = GetDlgItem(box, BoxTextId);
    if (!textControl) return;
    handledBox = box;
    BoxContents contents;
    contents.text = windowText(textControl);
    contents.title = windowText(box);
    EnumChildWindows(box, readChild, reinterpret_cast<LPARAM>(&contents));
    const uint32_t style = buttonStyle(contents.buttons) | contents.icon;

    NyMessageHandler handler;
    void* context;
    {
        Handlers& h = handlers();
        std::lock_guard lock(h.mutex);
        handler = h.message;
        context = h.messageContext;
    }
    int pressed = IDOK;
    if (handler)
        pressed =
            handler(context, GetWindow(box, GW_OWNER), contents.text.c_str(), contents.title.c_str(), style);
    else
        std::fprintf(stderr, "[%s] %s\n", contents.title.c_str(), contents.text.c_str());
    if (std::find(contents.buttons.begin(), contents.buttons.end(), pressed) == contents.buttons.end())
        pressed = contents.buttons.empty() ? IDOK : contents.buttons.front();
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED), LPARAM(GetDlgItem(box, pressed)));
}

LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE)
        answerBox(reinterpret_cast<HWND>(wParam));
    else if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == handledBox)
        handledBox = nullptr;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void beforeBox() {
    if (!boxHook) boxHook = SetWindowsHookExA(WH_CBT, onWindowEvent, nullptr, GetCurrentThreadId());
}

// --- Debugger output ---------------------------------------------------------------------------

LONG CALLBACK catchDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode != DBG_PRINTEXCEPTION_C || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    if (!h.debug) return EXCEPTION_CONTINUE_SEARCH;
    h.debug(h.debugContext, reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

// The record every module DLL of a test build looks up in this program.
extern "C" __declspec(dllexport) const TestSeam NyTestSeam{sizeof(TestSeam), fail, clock, counted, beforeBox};

using namespace ny::platform;

extern "C" {

NyMemoryHandle NY_CALL NyPlatformMemAlloc(uint32_t flags, size_t bytes) {
    return memAlloc(flags, bytes);
}
void* NY_CALL NyPlatformMemLock(NyMemoryHandle handle) {
    return memLock(handle);
}
int NY_CALL NyPlatformMemUnlock(NyMemoryHandle handle) {
    return memUnlock(handle) ? 1 : 0;
}
NyMemoryHandle NY_CALL NyPlatformMemFree(NyMemoryHandle handle) {
    return memFree(handle);
}
NyMemoryHandle NY_CALL NyPlatformMemHandle(const void* address) {
    return memHandle(address);
}
size_t NY_CALL NyPlatformMemSize(NyMemoryHandle handle) {
    return memSize(handle);
}
// The system counts the locks of movable blocks only; a fixed block reads 0.
int NY_CALL NyPlatformMemLockCount(NyMemoryHandle handle) {
    const UINT flags = GlobalFlags(handle);
    return flags == GMEM_INVALID_HANDLE ? -1 : int(flags & GMEM_LOCKCOUNT);
}
long NY_CALL NyPlatformMemBlockCount(void) {
    return blockCount.load();
}

NyBitmapHandle NY_CALL NyPlatformBitmapCreate(int32_t width, int32_t height, uint16_t planes,
                                              uint16_t bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 &&
                        bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    HBITMAP bitmap = CreateBitmap(width, height, planes, bitsPerPixel, bits);
    if (bitmap) ++bitmapCount;
    return bitmap;
}
int NY_CALL NyPlatformBitmapDescribe(NyBitmapHandle bitmap, ImageDescriptor* out) {
    // The descriptor's first fields have the layout of the bitmap record (platform/platform.h).
    BitmapRecord record;
    if (!out || !bitmapDescribe(bitmap, &record)) return 0;
    std::memcpy(out, &record, sizeof record);
    return 1;
}
long NY_CALL NyPlatformBitmapGetBits(NyBitmapHandle bitmap, long bytes, void* out) {
    return bitmapGetBits(bitmap, bytes, out);
}
long NY_CALL NyPlatformBitmapSetBits(NyBitmapHandle bitmap, long bytes, const void* in) {
    return bitmapSetBits(bitmap, bytes, in);
}
int NY_CALL NyPlatformBitmapDelete(NyBitmapHandle bitmap) {
    return bitmapDelete(bitmap) ? 1 : 0;
}
long NY_CALL NyPlatformBitmapCount(void) {
    return bitmapCount.load();
}

void NY_CALL NyPlatformSetMessageHandler(NyMessageHandler handler, void* context) {
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    h.message = handler;
    h.messageContext = context;
}
void NY_CALL NyPlatformSetDebugHandler(NyDebugHandler handler, void* context) {
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    h.debug = handler;
    h.debugContext = context;
    if (handler && !h.debugCatcher) h.debugCatcher = AddVectoredExceptionHandler(1, catchDebugOutput);
}
// The owner of the boxes shown on this thread: on Windows a real window of the thread.
void NY_CALL NyPlatformSetActiveWindow(void* window) {
    SetActiveWindow(static_cast<HWND>(window));
}
void NY_CALL NyPlatformFailAfter(int kind, long n) {
    if (kind >= 0 && kind < NyFaultKinds) faultCountdown[kind] = n;
}
void NY_CALL NyPlatformSetClock(uint32_t start, uint32_t step, int enabled) {
    scriptedClock = {enabled != 0, start, step};
}
void NY_CALL NyPlatformSetLastError(uint32_t code) {
    SetLastError(code);
}
}
