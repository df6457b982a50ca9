// Kelvaro.exe's window under Wine: the native window over the board session with the real outside
// readers, driven through its buttons; the layout against the system's font; the real message
// boxes and open dialog, answered from another thread; and Kelvaro.exe itself started and ended.
//
// With KELVARO_SCREENSHOTS set (the run on a virtual display), the window after Detect is saved
// there as kelvaro-win32.bmp and must show the outlines over both pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/win32/main_window.h"
#include "frontend/win32/win32_services.h"
#include "tests/frontend/board_picture.h"
#include "tests/support/files.h"

using namespace kelvaro;
using kelvaro::test::BoardSymbol;

namespace {

// The system, but with the dialog answered and the boxes recorded.
struct ScriptedWindows : Win32Services {
    std::string chosen, program;
    std::vector<std::pair<std::string, std::string>> messages; // text, title ("?" for a question)
    std::string chooseFile(const std::string&, const std::string&) override { return chosen; }
    void message(const std::string& text, const std::string& title) override {
        messages.emplace_back(text, title);
    }
    bool ask(const std::string& text, const std::string&) override {
        messages.emplace_back(text, "?");
        return false;
    }
    std::string programFolder() override { return program; }
};

void click(HWND button) {
    SendMessageA(button, BM_CLICK, 0, 0);
}

std::string listEntry(HWND list, int i) {
    std::string s(std::size_t(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
    s.resize(std::size_t(SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()))));
    return s;
}

RECT placeOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The window as it is drawn, copied from its device context; 24 bits, rows top-down.
Picture capture(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    Picture p;
    p.width = r.right, p.height = r.bottom, p.stride = (3 * p.width + 3) / 4 * 4;
    p.bytes.assign(std::size_t(p.stride) * p.height, 0);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, p.width, p.height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, p.width, p.height, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, p.width, -p.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, UINT(p.height), p.bytes.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return p;
}

void saveBmp(const std::filesystem::path& file, const Picture& p) {
    ny::test::Bytes b;
    const uint32_t image = uint32_t(p.stride) * uint32_t(p.height);
    b.u8('B').u8('M').u32(54 + image).u32(0).u32(54);
    b.u32(40)
        .u32(uint32_t(p.width))
        .u32(uint32_t(-p.height))
        .u16(1)
        .u16(24)
        .u32(0)
        .u32(image)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0);
    b.raw(p.bytes);
    ny::test::writeAll(file, b.data);
}

// Pixels of the outline colour inside a control's rectangle of a captured window.
int outlinePixels(const Picture& shot, const RECT& r) {
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(shot.height, int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(shot.width, int(r.right)); ++x) {
            const uint8_t* px = shot.bytes.data() + std::size_t(y) * shot.stride + 3 * x;
            n += px[2] == GetRValue(PictureView::OutlineColour) &&
                 px[1] == GetGValue(PictureView::OutlineColour) &&
                 px[0] == GetBValue(PictureView::OutlineColour);
        }
    return n;
}

// A top-level window of the process `process` of class `kind` (and title `title`, unless null):
// tests that run at once in other processes have windows and boxes of the same kinds.
HWND windowOf(DWORD process, const char* kind, const char* title) {
    struct Search {
        DWORD process;
        const char *kind, *title;
        HWND found;
    } search{process, kind, title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM l) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char kind[64] = {};
            GetClassNameA(window, kind, sizeof kind);
            if (owner != s->process || lstrcmpiA(kind, s->kind) != 0) return TRUE;
            if (s->title && MainWindow::text(window) != s->title) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs the messages that are waiting, so that the window paints what changed.
void settle() {
    for (int round = 0; round < 5; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    }
}

TEST(KelvaroWin32, LoadMonochromeDetectWithTheRealReaders) {
    ny::test::TempDir dir;
    const std::string board = dir.path("board.bmp").string();
    const std::vector<BoardSymbol> symbols = {{"BOARD 0017 / CHIP U4", 40, 40},
                                              {"lot 2026-12-18 #334455", 380, 90}};
    kelvaro::test::writeBoard(board, symbols);
    ScriptedWindows desktop;
    desktop.chosen = board;
    desktop.program = dir.path("program").string();
    std::filesystem::create_directories(desktop.program);
    MainWindow window(desktop);
    ASSERT_TRUE(window.create(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    desktop.setOwner(window.handle());

    click(window.cmdLoad);
    ASSERT_TRUE(window.session().loaded()) << (desktop.messages.empty() ? "" : desktop.messages.back().first);
    EXPECT_EQ(MainWindow::text(window.lblStatus), "Loaded board.bmp: 700 x 420 pixels. Next: Monochrome.");
    click(window.cmdColor);
    ASSERT_EQ(window.session().readStatus(), 0)
        << (desktop.messages.empty() ? "" : desktop.messages.back().first);
    EXPECT_TRUE(std::filesystem::exists(dir.path("program") / "BoardTemp.bmp"));
    SetWindowTextA(window.txtBoard, "B7");
    click(window.cmdDetect);
    ASSERT_GE(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[desktop.messages.size() - 2].first, "Total  Symbols :\t2\r\n");
    EXPECT_EQ(desktop.messages.back(),
              (std::pair<std::string, std::string>{"Data added to Chip.txt in image folder", "Confirm"}));
    kelvaro::test::expectEachSymbolLogged(dir.path("Chip.txt"), "B7", symbols);
    EXPECT_EQ(MainWindow::text(window.lblStatus), "2 symbols read and added to Chip.txt.");
    ASSERT_EQ(SendMessageA(window.lstSymbols, LB_GETCOUNT, 0, 0), 2);
    std::set<std::string> listed;
    for (int i = 0; i < 2; ++i) {
        const std::string entry = listEntry(window.lstSymbols, i);
        listed.insert(entry.substr(entry.find(": ") + 2));
    }
    EXPECT_EQ(listed, (std::set<std::string>{symbols[0].data, symbols[1].data}));

    settle();
    const Picture shot = capture(window.handle());
    if (const char* folder = std::getenv("KELVARO_SCREENSHOTS")) {
        std::filesystem::create_directories(folder);
        saveBmp(std::filesystem::path(folder) / "kelvaro-win32.bmp", shot);
        // Drawn for real: both symbols outlined on the board picture and on its black and white.
        EXPECT_GT(outlinePixels(shot, placeOf(window.picBoard)), 100);
        EXPECT_GT(outlinePixels(shot, placeOf(window.picMono)), 100);
    }

    // Exit closes the window and releases what it held.
    click(window.cmdExit);
    EXPECT_FALSE(IsWindow(window.handle()));
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)); // the program's loop ends
    EXPECT_FALSE(window.session().loaded());
}

// Every caption shows whole, at the system's font and at one twice its size: button captions fit
// their buttons, the labels' wrapped lines fit their height; the controls keep the Linux window's
// order, top to bottom, and the pictures, the list and the status line lie beside and below them.
void expectCaptionsWhole(MainWindow& window) {
    HDC dc = GetDC(window.handle());
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(window.cmdLoad, WM_GETFONT, 0, 0)));
    const HWND order[] = {window.lblBoard, window.txtBoard, window.lblMonochrome, window.txtMonoVal,
                          window.cmdLoad,  window.cmdColor, window.cmdDetect,     window.cmdExit};
    const char* captions[] = {"Enter board identification information to be put in text file:",
                              "",
                              "Enter RGB cut-off value between 0-255 to convert to monochrome:",
                              "160",
                              "Load",
                              "Monochrome",
                              "Detect",
                              "Exit"};
    int bottom = 0;
    for (int i = 0; i < 8; ++i) {
        const RECT r = placeOf(order[i]);
        EXPECT_EQ(MainWindow::text(order[i]), captions[i]);
        EXPECT_GE(r.top, bottom) << captions[i];
        bottom = r.bottom;
        RECT need{0, 0, r.right - r.left, 0};
        const std::string caption = captions[i];
        DrawTextA(dc, caption.c_str(), -1, &need,
                  DT_CALCRECT | (i % 2 == 0 && i < 4 ? DT_WORDBREAK : DT_SINGLELINE));
        EXPECT_LE(need.right, r.right - r.left) << caption;
        EXPECT_LE(need.bottom, r.bottom - r.top) << caption;
    }
    SelectObject(dc, old);
    ReleaseDC(window.handle(), dc);
    RECT client{};
    GetClientRect(window.handle(), &client);
    for (HWND c : {window.picBoard, window.picMono, window.lstSymbols, window.lblStatus}) {
        const RECT r = placeOf(c);
        EXPECT_GT(r.right - r.left, 50);
        EXPECT_GT(r.bottom - r.top, 20);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
    }
    EXPECT_GE(placeOf(window.picBoard).left, placeOf(window.cmdLoad).right);
    EXPECT_GE(placeOf(window.lblStatus).top, placeOf(window.cmdExit).bottom);
}

TEST(KelvaroWin32, CaptionsWholeAndControlsInOrder) {
    ScriptedWindows desktop;
    MainWindow window(desktop);
    ASSERT_TRUE(window.create(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    EXPECT_EQ(MainWindow::text(window.handle()), "Kelvaro");
    {
        SCOPED_TRACE("the system's message font");
        expectCaptionsWhole(window);
    }
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(window.cmdLoad, WM_GETFONT, 0, 0)), sizeof font, &font);
    const int before = placeOf(window.cmdLoad).bottom - placeOf(window.cmdLoad).top;
    font.lfHeight *= 2;
    window.useFont(CreateFontIndirectA(&font));
    EXPECT_GT(placeOf(window.cmdLoad).bottom - placeOf(window.cmdLoad).top, before * 3 / 2);
    SCOPED_TRACE("twice the size");
    expectCaptionsWhole(window);
}

// A box of the program's own, found by its title and answered with `button` from another thread;
// the text it showed.
struct BoxAnswer {
    std::string title;
    int button;
    std::string shown;
    std::thread worker;
    BoxAnswer(std::string t, int b) : title(std::move(t)), button(b) {
        worker = std::thread([this] {
            for (int tries = 0; tries < 500; ++tries, Sleep(20)) {
                HWND box = windowOf(GetCurrentProcessId(), "#32770", title.c_str());
                if (!box) continue;
                shown = MainWindow::text(GetDlgItem(box, 0xFFFF)); // the box's text
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                return;
            }
        });
    }
    ~BoxAnswer() { worker.join(); }
};

TEST(KelvaroWin32, MessageBoxesAndQuestionsOfTheSystem) {
    Win32Services services;
    {
        BoxAnswer answer("Kelvaro", IDOK);
        services.message("Load a board picture first.", "");
    }
    {
        BoxAnswer answer("Confirm", IDOK);
        services.message("Data added to Chip.txt in image folder", "Confirm");
    }
    {
        BoxAnswer yes("No symbol", IDYES);
        EXPECT_TRUE(services.ask("Record the board?", "No symbol"));
        yes.worker.join();
        yes.worker = std::thread([] {});
        EXPECT_EQ(yes.shown, "Record the board?");
    }
    BoxAnswer no("No symbol", IDNO);
    EXPECT_FALSE(services.ask("Record the board?", "No symbol"));
}

// The open dialog of the system: the session's filter, opening in the folder it is given; the file
// typed into it comes back whole, and Cancel gives "".
TEST(KelvaroWin32, OpenDialogOfTheSystem) {
    EXPECT_EQ(Win32Services::dialogFilter("A (*.a)|*.a|All|*.*"),
              std::string("A (*.a)\0*.a\0All\0*.*\0\0", 21));
    ny::test::TempDir dir;
    const std::string board = dir.path("board.bmp").string();
    kelvaro::test::writeBoard(board, {});
    Win32Services services;
    for (const bool open : {true, false}) {
        // Answered until the dialog has returned: a dialog found while it is still being made may
        // miss the first answer.
        std::atomic<bool> returned = false;
        std::thread answer([&] {
            for (int tries = 0; tries < 500 && !returned; ++tries, Sleep(50)) {
                HWND dialog = windowOf(GetCurrentProcessId(), "#32770", nullptr);
                if (!dialog || !IsWindowVisible(dialog)) continue;
                if (open) SetDlgItemTextA(dialog, 0x47C, "board.bmp"); // the file name box
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(open ? IDOK : IDCANCEL, BN_CLICKED), 0);
            }
        });
        const std::string chosen = services.chooseFile(OpenFilter, dir.path("").string());
        returned = true;
        answer.join();
        EXPECT_EQ(chosen.empty() ? "" : std::filesystem::path(chosen).filename().string(),
                  open ? "board.bmp" : "");
        if (open) {
            EXPECT_TRUE(std::filesystem::equivalent(chosen, board)) << chosen;
        }
    }
}

// Kelvaro.exe itself: a program with the kit's version, which starts with its window and ends at
// Exit, with code 0.
TEST(KelvaroWin32, ProgramStartsAndExits) {
    DWORD ignored = 0;
    std::vector<char> resource(GetFileVersionInfoSizeA(KELVARO_EXE, &ignored));
    ASSERT_FALSE(resource.empty());
    ASSERT_TRUE(GetFileVersionInfoA(KELVARO_EXE, 0, DWORD(resource.size()), resource.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD(KELVARO_VERSION_MAJOR << 16 | KELVARO_VERSION_MINOR));

    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    std::string command = "\"" KELVARO_EXE "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                               &process));
    HWND window = nullptr;
    for (int tries = 0; tries < 500 && !window; ++tries, Sleep(20))
        window = windowOf(process.dwProcessId, "KelvaroMain", "Kelvaro");
    const HWND exit = window ? FindWindowExA(window, nullptr, "BUTTON", "Exit") : nullptr;
    EXPECT_NE(exit, nullptr);
    if (exit)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(exit), BN_CLICKED),
                     reinterpret_cast<LPARAM>(exit));
    // A program left running would hold the test's output open.
    const bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended);
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
