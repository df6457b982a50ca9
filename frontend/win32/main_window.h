// frmMain on Windows: the operator's window as a native window. Four buttons drive the board
// session: Load, Monochrome, Detect, Exit; two text boxes hold the board identification and the
// cut-off. Beside them the loaded picture and its black-and-white picture, each found symbol
// outlined on both, the symbols' data in a list, and a status line that says what the last step did.
//
// The controls keep the order, captions and behaviour of the Linux window; their sizes come from
// the system's message font, so that every caption shows whole at any font size or screen scale.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/core/board_session.h"

namespace kelvaro {

// A pane that shows a picture scaled to fit under its caption, with outlines drawn over it.
struct PictureView {
    std::string caption;
    const Picture* picture = nullptr;
    std::vector<std::vector<std::pair<double, double>>> outlines;
    static constexpr COLORREF OutlineColour = RGB(255, 0, 160);
    // Where the picture lands in a pane of `client` size, under a caption `captionHeight` high.
    RECT pictureRect(const RECT& client, int captionHeight) const;
};

class MainWindow {
  public:
    explicit MainWindow(Services& services);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Makes the window, centred on the screen, and shows it as `show` says (SW_SHOW...).
    bool create(HINSTANCE instance, int show);
    HWND handle() const { return window_; }
    BoardSession& session() { return session_; }
    // Lays the window out anew for `font` (the window takes it over) instead of the system's message
    // font, as when the operator changes the system's fonts or scale.
    void useFont(HFONT font);
    // The window's own text of a control.
    static std::string text(HWND control);

    HWND lblBoard = nullptr, txtBoard = nullptr, lblMonochrome = nullptr, txtMonoVal = nullptr;
    HWND cmdLoad = nullptr, cmdColor = nullptr, cmdDetect = nullptr, cmdExit = nullptr;
    HWND picBoard = nullptr, picMono = nullptr, lstSymbols = nullptr, lblStatus = nullptr;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK pictureProc(HWND pane, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void makeControls();
    // Sizes that follow the font (the system's message font unless one is given): the controls'
    // column, the captions' heights, the smallest window.
    void fitToFont(HFONT font = nullptr);
    // Places every control in a client area of the given size.
    void layout(int width, int height);
    // Shows the session's pictures, symbols and status after a step.
    void refresh();
    void paintPicture(HWND pane, HDC dc);

    BoardSession session_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    bool endsMessageLoop_ = true; // closing the window (Exit) ends the program's message loop
    PictureView boardView_{"Board picture", nullptr, {}}, monoView_{"Black and white", nullptr, {}};
    // From fitToFont, in pixels.
    int margin_ = 8, column_ = 200, line_ = 16, editHeight_ = 22, buttonHeight_ = 28, cutoffWidth_ = 60;
    int boardLabelHeight_ = 32, monoLabelHeight_ = 32, statusHeight_ = 40, minWidth_ = 600, minHeight_ = 400;
};

// Kelvaro's message loop for `window`, with the keyboard moving between controls; the exit code.
int runMessageLoop(HWND window);

} // namespace kelvaro
