#include "frontend/win32/main_window.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include "frontend/core/chip_log.h"

namespace kelvaro {
namespace {

constexpr const char* WindowClass = "KelvaroMain";
constexpr const char* PictureClass = "KelvaroPicture";
enum ControlId : int { IdLoad = 101, IdColor, IdDetect, IdExit, IdBoard, IdMonoVal, IdSymbols };

// The system's message font (what dialogs and message boxes use), or the stock GUI font.
HFONT messageFont() {
    NONCLIENTMETRICSA metrics{};
    // The record as every system knows it, without the border field that Vista added.
#if WINVER >= 0x0600
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
#else
    metrics.cbSize = sizeof metrics;
#endif
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        if (HFONT font = CreateFontIndirectA(&metrics.lfMessageFont)) return font;
    return nullptr;
}

SIZE textSize(HDC dc, const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    return size;
}

// The height of `text` wrapped into `width` pixels.
int wrappedHeight(HDC dc, const std::string& text, int width) {
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return r.bottom - r.top;
}

} // namespace

RECT PictureView::pictureRect(const RECT& client, int captionHeight) const {
    RECT area{client.left + 2, client.top + captionHeight + 4, client.right - 2, client.bottom - 2};
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (!picture || w <= 0 || h <= 0) return area;
    const double scale = std::min(double(w) / picture->width, double(h) / picture->height);
    const int pw = std::max(1, int(picture->width * scale + 0.5)),
              ph = std::max(1, int(picture->height * scale + 0.5));
    // Centred across, under the caption.
    const int left = area.left + (w - pw) / 2;
    return {left, area.top, left + pw, area.top + ph};
}

MainWindow::MainWindow(Services& services) : session_(services) {}

MainWindow::~MainWindow() {
    // Gone with its owner, not closed by the operator: the message loop goes on.
    endsMessageLoop_ = false;
    if (window_) DestroyWindow(window_);
    session_.release();
    if (font_) DeleteObject(font_);
}

std::string MainWindow::text(HWND control) {
    const int n = GetWindowTextLengthA(control);
    std::string s(std::size_t(n) + 1, '\0');
    s.resize(std::size_t(GetWindowTextA(control, s.data(), n + 1)));
    return s;
}

bool MainWindow::create(HINSTANCE instance, int show) {
    WNDCLASSA main{};
    main.lpfnWndProc = windowProc;
    main.hInstance = instance;
    main.hCursor = LoadCursor(nullptr, IDC_ARROW);
    main.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = WindowClass;
    WNDCLASSA pane{};
    pane.lpfnWndProc = pictureProc;
    pane.hInstance = instance;
    pane.hCursor = LoadCursor(nullptr, IDC_ARROW);
    pane.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    pane.lpszClassName = PictureClass;
    WNDCLASSA known{};
    if (!GetClassInfoA(instance, WindowClass, &known) && !RegisterClassA(&main)) return false;
    if (!GetClassInfoA(instance, PictureClass, &known) && !RegisterClassA(&pane)) return false;

    window_ =
        CreateWindowExA(WS_EX_CONTROLPARENT, WindowClass, "Kelvaro", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr, instance, this);
    if (!window_) return false;
    SetWindowTextA(window_, "Kelvaro");
    makeControls();
    fitToFont();
    refresh();
    // Centred on the screen's work area.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, std::max(minWidth_, column_ * 4), std::max(minHeight_, 0)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER);
    ShowWindow(window_, show);
    UpdateWindow(window_);
    SetFocus(txtBoard);
    return true;
}

void MainWindow::makeControls() {
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window_, GWLP_HINSTANCE));
    auto make = [&](const char* kind, const char* caption, DWORD style, int id, DWORD exStyle = 0) {
        return CreateWindowExA(exStyle, kind, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    // In tab order, top to bottom as the Linux window has them.
    lblBoard =
        make("STATIC",
             "Enter board identification information to be put in text file:", SS_LEFT | SS_NOPREFIX, -1);
    txtBoard = make("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, IdBoard, WS_EX_CLIENTEDGE);
    lblMonochrome =
        make("STATIC",
             "Enter RGB cut-off value between 0-255 to convert to monochrome:", SS_LEFT | SS_NOPREFIX, -1);
    txtMonoVal = make("EDIT", "160", WS_TABSTOP | ES_AUTOHSCROLL, IdMonoVal, WS_EX_CLIENTEDGE);
    cmdLoad = make("BUTTON", "Load", WS_TABSTOP | BS_PUSHBUTTON, IdLoad);
    cmdColor = make("BUTTON", "Monochrome", WS_TABSTOP | BS_PUSHBUTTON, IdColor);
    cmdDetect = make("BUTTON", "Detect", WS_TABSTOP | BS_PUSHBUTTON, IdDetect);
    cmdExit = make("BUTTON", "Exit", WS_TABSTOP | BS_PUSHBUTTON, IdExit);
    picBoard = make(PictureClass, "", 0, -1);
    picMono = make(PictureClass, "", 0, -1);
    SetWindowLongPtrA(picBoard, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&boardView_));
    SetWindowLongPtrA(picMono, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&monoView_));
    lstSymbols = make("LISTBOX", "", WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                      IdSymbols, WS_EX_CLIENTEDGE);
    lblStatus = make("STATIC", "", SS_LEFT | SS_NOPREFIX | SS_SUNKEN, -1);
}

void MainWindow::useFont(HFONT font) {
    fitToFont(font);
    RECT client{};
    GetClientRect(window_, &client);
    // Grown where the smallest window grew.
    if (client.right < minWidth_ || client.bottom < minHeight_) {
        RECT frame{0, 0, std::max(int(client.right), minWidth_), std::max(int(client.bottom), minHeight_)};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::fitToFont(HFONT font) {
    if (font_) DeleteObject(font_);
    font_ = font ? font : messageFont();
    font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND c : {lblBoard, txtBoard, lblMonochrome, txtMonoVal, cmdLoad, cmdColor, cmdDetect, cmdExit,
                   picBoard, picMono, lstSymbols, lblStatus})
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    HDC dc = GetDC(window_);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    line_ = int(tm.tmHeight + tm.tmExternalLeading);
    margin_ = std::max(6, int(tm.tmHeight / 2));
    // Wide enough for every button caption and the longest word of the captions, and for about 26
    // average characters, so that each caption wraps into a few short lines.
    column_ = int(26 * tm.tmAveCharWidth);
    for (HWND b : {cmdLoad, cmdColor, cmdDetect, cmdExit})
        column_ = std::max(column_, int(textSize(dc, text(b)).cx + 4 * tm.tmAveCharWidth));
    for (HWND l : {lblBoard, lblMonochrome}) {
        std::istringstream words(text(l));
        for (std::string word; words >> word;) column_ = std::max(column_, int(textSize(dc, word).cx) + 8);
    }
    boardLabelHeight_ = wrappedHeight(dc, text(lblBoard), column_);
    monoLabelHeight_ = wrappedHeight(dc, text(lblMonochrome), column_);
    editHeight_ = int(tm.tmHeight) + 2 * GetSystemMetrics(SM_CYEDGE) + 6;
    buttonHeight_ = int(tm.tmHeight * 7 / 4 + 4);
    cutoffWidth_ = int(textSize(dc, "00000").cx + 16);
    statusHeight_ = 2 * line_ + 8;
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    // Room for the two pictures beside the controls, growing with the font too.
    const int view = std::max(240, int(20 * tm.tmAveCharWidth));
    const int columnHeight = margin_ + boardLabelHeight_ + editHeight_ + 6 + monoLabelHeight_ + editHeight_ +
                             10 + 4 * (buttonHeight_ + 4) + margin_;
    minWidth_ = 3 * margin_ + column_ + 2 * view;
    minHeight_ = columnHeight + statusHeight_ + margin_ + 6 * line_;
    RECT client{};
    GetClientRect(window_, &client);
    layout(client.right, client.bottom);
}

void MainWindow::layout(int width, int height) {
    const int m = margin_;
    int y = m;
    auto place = [](HWND c, int left, int top, int w, int h) {
        MoveWindow(c, left, top, std::max(w, 0), std::max(h, 0), TRUE);
    };
    place(lblBoard, m, y, column_, boardLabelHeight_);
    y += boardLabelHeight_;
    place(txtBoard, m, y, column_, editHeight_);
    y += editHeight_ + 6;
    place(lblMonochrome, m, y, column_, monoLabelHeight_);
    y += monoLabelHeight_;
    place(txtMonoVal, m + (column_ - cutoffWidth_) / 2, y, cutoffWidth_, editHeight_);
    y += editHeight_ + 10;
    for (HWND b : {cmdLoad, cmdColor, cmdDetect, cmdExit}) {
        place(b, m, y, column_, buttonHeight_);
        y += buttonHeight_ + 4;
    }
    const int statusTop = height - m - statusHeight_;
    place(lblStatus, m, statusTop, width - 2 * m, statusHeight_);
    const int left = 2 * m + column_, right = width - m, bottom = statusTop - m;
    const int pictures = (bottom - m) * 3 / 4, half = (right - left - m) / 2;
    place(picBoard, left, m, half, pictures);
    place(picMono, left + half + m, m, right - left - half - m, pictures);
    place(lstSymbols, left, m + pictures + m, right - left, bottom - pictures - 2 * m);
}

void MainWindow::refresh() {
    boardView_.picture = session_.board() ? &*session_.board() : nullptr;
    monoView_.picture = session_.blackAndWhite() ? &*session_.blackAndWhite() : nullptr;
    std::vector<std::vector<std::pair<double, double>>> outlines;
    SendMessageA(lstSymbols, LB_RESETCONTENT, 0, 0);
    int n = 0, widest = 0;
    HDC dc = GetDC(lstSymbols);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(lstSymbols, WM_GETFONT, 0, 0)));
    for (const FoundSymbol& s : session_.symbols()) {
        outlines.push_back(s.corners());
        const std::string entry = symbolListText(++n, s.version, s.centreX, s.centreY, s.data);
        SendMessageA(lstSymbols, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        widest = std::max(widest, int(textSize(dc, entry).cx) + 8);
    }
    SelectObject(dc, old);
    ReleaseDC(lstSymbols, dc);
    SendMessageA(lstSymbols, LB_SETHORIZONTALEXTENT, WPARAM(widest), 0);
    boardView_.outlines = outlines;
    monoView_.outlines = std::move(outlines);
    InvalidateRect(picBoard, nullptr, TRUE);
    InvalidateRect(picMono, nullptr, TRUE);
    SetWindowTextA(lblStatus, session_.status().c_str());
}

void MainWindow::paintPicture(HWND pane, HDC dc) {
    const auto* view = reinterpret_cast<const PictureView*>(GetWindowLongPtrA(pane, GWLP_USERDATA));
    if (!view) return;
    RECT client{};
    GetClientRect(pane, &client);
    const HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT caption{client.left + 2, client.top, client.right - 2, client.top + line_ + 2};
    DrawTextA(dc, view->caption.c_str(), -1, &caption,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    const RECT r = view->pictureRect(client, line_);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    if (view->picture && !view->picture->bytes.empty()) {
        const Picture& p = *view->picture;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = p.width;
        info.bmiHeader.biHeight = -p.height; // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, p.width, p.height,
                      p.bytes.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        HPEN pen = CreatePen(PS_SOLID, 2, PictureView::OutlineColour);
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        const double sx = double(r.right - r.left) / p.width, sy = double(r.bottom - r.top) / p.height;
        for (const auto& outline : view->outlines) {
            std::vector<POINT> points;
            for (const auto& [x, y] : outline)
                points.push_back({LONG(r.left + x * sx), LONG(r.top + y * sy)});
            if (!points.empty()) Polygon(dc, points.data(), int(points.size()));
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK MainWindow::pictureProc(HWND pane, UINT message, WPARAM w, LPARAM l) {
    auto* owner = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(GetParent(pane), GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint fills the whole pane
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(pane, &ps);
        if (owner) owner->paintPicture(pane, dc);
        EndPaint(pane, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (owner) owner->paintPicture(pane, reinterpret_cast<HDC>(w));
        return 0;
    default:
        return DefWindowProcA(pane, message, w, l);
    }
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->handle(message, w, l) : DefWindowProcA(window, message, w, l);
}

LRESULT MainWindow::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(w) == BN_CLICKED) {
            switch (LOWORD(w)) {
            case IdLoad:
                session_.load();
                break;
            case IdColor:
                session_.monochrome(text(txtMonoVal));
                break;
            case IdDetect:
                session_.detect(text(txtBoard));
                break;
            case IdExit:
                DestroyWindow(window_);
                return 0;
            default:
                return 0;
            }
            refresh();
            return 0;
        }
        break;
    case WM_SIZE:
        if (lblStatus) layout(LOWORD(l), HIWORD(l));
        return 0;
    case WM_GETMINMAXINFO: {
        RECT frame{0, 0, minWidth_, minHeight_};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
        return 0;
    }
    case WM_SETTINGCHANGE:
        // The operator changed the system's fonts or scale: the layout follows.
        if (w == SPI_SETNONCLIENTMETRICS && lblStatus) fitToFont();
        break;
    case WM_CTLCOLORSTATIC:
        // Labels on the window's own face.
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
        // Exit and closing the window release everything the window holds.
        session_.release();
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        if (endsMessageLoop_) PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window_, message, w, l);
}

int runMessageLoop(HWND window) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsWindow(window) && IsDialogMessageA(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}

} // namespace kelvaro
