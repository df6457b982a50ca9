// What the board window needs of the desktop, made with Qt: the open dialog, message boxes,
// picture files (BMP through Qt, other kinds through the generic image reader), and the outside
// readers bound by name at their first use.
#pragma once

#include <QLibrary>
#include <QWidget>

#include "frontend/core/board_session.h"

namespace kelvaro {

class QtServices : public Services {
  public:
    explicit QtServices(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    // The names the outside readers are loaded by ("Ny132" and "Ny7r32" unless changed).
    void setLibraryNames(std::string imageReader, std::string symbolReader) {
        imageReaderName_ = std::move(imageReader);
        symbolReaderName_ = std::move(symbolReader);
    }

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

    // The dialog's filter ("Text|pattern|Text|pattern") in Qt's form ("Text (pattern);;...").
    static QString qtFilter(const std::string& filter);

  private:
    // Finds `routine` in `library`, loading the library beside the program first, then on the
    // system's search path.
    void* bind(QLibrary& library, const char* name, const char* routine, std::string& why);

    QWidget* owner_;
    QLibrary imageReader_, symbolReader_;
    std::string imageReaderName_ = "Ny132", symbolReaderName_ = "Ny7r32";
};

} // namespace kelvaro
