// The board window's logic without the window: Load, Monochrome, Detect and Exit, with the window
// state they share. What only a window can do (the file dialog, message boxes, decoding a picture
// file, finding the outside readers) comes in through Services, so that tests can answer it.
//
// Each step leaves a status line in words for the window to show, and keeps what the window
// draws: the loaded picture, the black-and-white picture made from it, and the symbols found.
// Detect reads only the black-and-white picture made from the picture now loaded: a new Load
// drops the previous board's black-and-white picture and its read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/core/monochrome.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/symbol_reader.h"

namespace kelvaro {

inline constexpr const char* OpenFilter =
    "Image Files (*.tif;*.bmp;*.dib;*.jpg)|*.tif;*.bmp;*.dib;*.jpg|All Files (*.*)|*.*";

class Services {
  public:
    virtual ~Services() = default;
    // The file the operator chose in the open dialog, which opens in `folder` (none: the
    // dialog's own choice), or "" when the dialog was cancelled.
    virtual std::string chooseFile(const std::string& filter, const std::string& folder) = 0;
    // A modal box with an OK button; an empty title is the program's title.
    virtual void message(const std::string& text, const std::string& title = "") = 0;
    // A modal box with Yes and No; true for Yes.
    virtual bool ask(const std::string& text, const std::string& title = "") = 0;
    // The picture in a file, as 24 bits per pixel; nothing when the file is not a picture that
    // can be read whole (`why` then says what is wrong with it).
    virtual std::optional<Picture> loadPicture(const std::string& file, std::string& why) = 0;
    // The folder of the program, and a per-user folder to fall back on when it is not writable.
    virtual std::string programFolder() = 0;
    virtual std::string cacheFolder() = 0;
    // The outside readers' routines, bound by name at their first use; null when the library or
    // the routine cannot be found (`why` then says which).
    virtual Ny1ReadDIBFunction imageRead(std::string& why) = 0;
    virtual Ny1ReadFreeMemoryFunction imageFree(std::string& why) = 0;
    virtual Ny7ReadDIBFunction symbolRead(std::string& why) = 0;
    virtual Ny7ReadFreeMemoryFunction symbolFree(std::string& why) = 0;
};

// A symbol the last Detect found: where it lies in the picture and what it holds.
struct FoundSymbol {
    uint32_t version = 0; // 3 to 10 for A to H
    double centreX = 0, centreY = 0;
    double rotation = 0;   // degrees clockwise
    double moduleSize = 0; // pixels
    bool lightOnDark = false;
    std::string data;
    // The symbol's four corners (quiet zone excluded), clockwise from its top-left, in pixels.
    std::vector<std::pair<double, double>> corners() const;
};

class BoardSession {
  public:
    explicit BoardSession(Services& services);
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    void load();
    void monochrome(const std::string& cutoffText);
    void detect(const std::string& boardText);
    // Releases everything the window holds (Exit and closing the window).
    void release();

    bool loaded() const { return board_.has_value(); }
    int32_t readStatus() const { return readStatus_; }
    const std::string& pictureFolder() const { return pictureFolder_; }
    const std::string& boardFile() const { return boardFile_; }
    // What the window shows.
    const std::optional<Picture>& board() const { return board_; }
    const std::optional<Picture>& blackAndWhite() const { return mono_; }
    const std::vector<FoundSymbol>& symbols() const { return symbols_; }
    const std::string& status() const { return status_; }
    const std::string& pictureName() const { return pictureName_; }

  private:
    void releaseImage();
    std::string writeBoardFile(const Picture& mono);
    // A message box and the same words on the status line.
    void say(const std::string& text);
    void appendToLog(const std::string& text, bool confirm);

    Services& services_;
    std::optional<Picture> board_; // the loaded picture, 24 bits per pixel
    std::optional<Picture> mono_;  // its black-and-white picture, made by the last Monochrome
    std::vector<FoundSymbol> symbols_;
    std::string pictureName_;   // the loaded file
    std::string pictureFolder_; // where Chip.txt is written
    std::string dialogFolder_;  // where the open dialog opens
    std::string boardFile_;     // where BoardTemp.bmp went
    std::string status_;
    ImageDescriptor boardImage_{}; // filled by the generic reader
    HeaderBuffer boardHeader_{};
    int32_t readStatus_ = 0;
};

} // namespace kelvaro
