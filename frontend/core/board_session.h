// The board window's logic without the window: Load, Monochrome, Detect and Exit, with the window
// state they share. What only a window can do (the file dialog, message boxes, decoding a picture
// file, finding the outside readers) comes in through Services, so that tests can answer it.
#pragma once

#include <optional>
#include <string>

#include "frontend/core/monochrome.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/symbol_reader.h"

namespace kelvaro {

inline constexpr const char* OpenFilter =
    "Image Files (*.tif;*.bmp;*.dib;*.jpg)|*.tif;*.bmp;*.dib;*.jpg|All Files (*.*)|*.*";

class Services {
  public:
    virtual ~Services() = default;
    // The file the operator chose in the open dialog, or "" when the dialog was cancelled.
    virtual std::string chooseFile(const std::string& filter) = 0;
    // A modal box with an OK button; an empty title is the program's title.
    virtual void message(const std::string& text, const std::string& title = "") = 0;
    // The picture in a file, as 24 bits per pixel; nothing when the file is not a loadable picture.
    virtual std::optional<Picture> loadPicture(const std::string& file) = 0;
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

  private:
    void releaseImage();
    std::string writeBoardFile(const Picture& mono);

    Services& services_;
    std::optional<Picture> board_; // the loaded picture, 24 bits per pixel
    std::string pictureFolder_;    // where Chip.txt is written
    std::string boardFile_;        // where BoardTemp.bmp went
    ImageDescriptor boardImage_{}; // filled by the generic reader
    HeaderBuffer boardHeader_{};
    int32_t readStatus_ = 0;
};

} // namespace kelvaro
