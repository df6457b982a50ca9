#include "frontend/core/board_session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "codeone_symbol/version_table.h"
#include "frontend/core/board_file.h"
#include "frontend/core/chip_log.h"
#include "frontend/core/reader_text.h"

namespace kelvaro {
namespace fs = std::filesystem;

std::vector<std::pair<double, double>> FoundSymbol::corners() const {
    if (!ny::codeone::isValidVersion(version)) return {};
    const auto& v = ny::codeone::versionInfo(int(version));
    const double a = rotation * 3.14159265358979323846 / 180;
    // Along the symbol's rows and down its columns, in picture pixels (rows grow downwards).
    const double ux = std::cos(a) * moduleSize, uy = std::sin(a) * moduleSize;
    const double vx = -uy, vy = ux;
    const double hw = v.width / 2.0, hh = v.height / 2.0;
    std::vector<std::pair<double, double>> out;
    for (auto [s, t] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        out.emplace_back(centreX + s * hw * ux + t * hh * vx, centreY + s * hw * uy + t * hh * vy);
    return out;
}

BoardSession::BoardSession(Services& services) : services_(services) {
    releaseImage();
    readStatus_ = 0;
    status_ = "Load a board picture to begin.";
}

BoardSession::~BoardSession() {
    release();
}

void BoardSession::say(const std::string& text) {
    status_ = text;
    services_.message(text);
}

void BoardSession::load() {
    const std::string file = services_.chooseFile(OpenFilter, dialogFolder_);
    if (file.empty()) {
        status_ = loaded()
                      ? "Load cancelled; " + fs::path(pictureName_).filename().string() + " stays loaded."
                      : "Load cancelled.";
        return;
    }
    dialogFolder_ = fs::path(file).parent_path().string();
    std::string why;
    std::optional<Picture> picture = services_.loadPicture(file, why);
    if (!picture) {
        say(file + " could not be loaded: " + (why.empty() ? "it is not a picture" : why) +
            " (error 80040002)." + (loaded() ? " The previous picture stays loaded." : ""));
        return;
    }
    // A new board: what was made from the previous one is dropped, so that Detect cannot log
    // the previous board's symbols under this board's identification.
    releaseImage();
    mono_.reset();
    symbols_.clear();
    board_ = std::move(picture);
    pictureName_ = file;
    pictureFolder_ = dialogFolder_;
    status_ = "Loaded " + fs::path(file).filename().string() + ": " + std::to_string(board_->width) + " x " +
              std::to_string(board_->height) + " pixels. Next: Monochrome.";
}

std::string BoardSession::writeBoardFile(const Picture& mono) {
    const fs::path inProgram = fs::path(services_.programFolder()) / BoardFileName;
    if (writeMonochromeBmp(inProgram.string(), mono)) return inProgram.string();
    std::error_code ec;
    const fs::path cache = services_.cacheFolder();
    fs::create_directories(cache, ec);
    const fs::path inCache = cache / BoardFileName;
    if (writeMonochromeBmp(inCache.string(), mono)) {
        services_.message("The program's folder is not writable; " + std::string(BoardFileName) +
                          " was written to " + inCache.string());
        return inCache.string();
    }
    say(std::string(BoardFileName) + " could not be written to " + inProgram.string() + " or " +
        inCache.string());
    return {};
}

void BoardSession::monochrome(const std::string& cutoffText) {
    if (!board_) {
        say("Load a board picture first.");
        return;
    }
    const int cutoff = parseCutoff(cutoffText);
    if (cutoff < 0) {
        say("Enter an RGB cut-off value between 0 and 255.");
        return;
    }
    Picture mono = kelvaro::monochrome(*board_, cutoff);
    const std::string path = writeBoardFile(mono);
    if (path.empty()) return;
    boardFile_ = path;
    symbols_.clear();
    std::string why;
    Ny1ReadDIBFunction read = services_.imageRead(why);
    releaseImage(); // the previous picture's block is replaced
    mono_.reset();
    if (!read) {
        say(why);
        return;
    }
    std::string name = path;
#if defined(_WIN32)
    // Windows names are case-insensitive; the generic reader is given the name in lower case.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
#endif
    ImageReadParams record{};
    record.FileName = name.c_str();
    record.Mode = 1;
    record.Length = sizeof record;
    readStatus_ = static_cast<int32_t>(read(&boardImage_, &record, &boardHeader_));
    if (readStatus_ != 0) {
        say("The black-and-white picture could not be read back from " + path + ": " +
            imageReadText(uint32_t(readStatus_)) + ".");
        return;
    }
    mono_ = std::move(mono);
    status_ =
        "Black and white at cut-off " + std::to_string(cutoff) + ", saved as " + path + ". Next: Detect.";
}

void BoardSession::appendToLog(const std::string& text, bool confirm) {
    const fs::path log = fs::path(pictureFolder_) / ChipFileName;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(log.string().c_str(), "ab"), std::fclose);
    bool written = false;
    if (out) {
        written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
        written = std::fclose(out.release()) == 0 && written;
    }
    if (!written) {
        say(std::string(ChipFileName) + " could not be written in " + pictureFolder_ + ".");
    } else if (confirm) {
        services_.message(confirmText(), ConfirmTitle);
    }
}

void BoardSession::detect(const std::string& boardText) {
    if (!board_) {
        say("Load a board picture first.");
        return;
    }
    if (readStatus_ < 0) {
        say("Make the black-and-white picture of this board first (Monochrome).");
        return;
    }
    if (readStatus_ != 0) {
        say("The black-and-white picture could not be read: " + imageReadText(uint32_t(readStatus_)) +
            ". Try Monochrome again.");
        return;
    }
    std::string why;
    Ny7ReadDIBFunction read = services_.symbolRead(why);
    Ny7ReadFreeMemoryFunction freeResults = read ? services_.symbolFree(why) : nullptr;
    if (!read || !freeResults) {
        say(why);
        return;
    }
    SymbolReadParams record{};
    record.Length = sizeof record;
    record.Flags = 6;
    record.Option = 200;
    const uint32_t status = read(&boardImage_, &record, &boardHeader_);
    symbols_.clear();
    if (status != 0) {
        say("The symbols could not be read: " + symbolReadText(status) + ". Nothing was added to " +
            ChipFileName + ".");
    } else if (record.SymbolCount == 0) {
        status_ = "No symbol was found on this board.";
        if (services_.ask("No symbol was found on this board.\n\nRecord the board in " +
                              std::string(ChipFileName) + " as a board without a symbol?",
                          "No symbol")) {
            appendToLog(noSymbolLine(boardText), true);
            if (status_ == "No symbol was found on this board.")
                status_ += " Recorded in " + std::string(ChipFileName) + ".";
        }
    } else {
        services_.message(symbolsText(record.SymbolCount));
        std::string lines;
        const auto* entry = static_cast<const uint8_t*>(record.Results);
        for (uint32_t i = 0; i < record.SymbolCount; ++i) {
            SymbolResult header;
            std::memcpy(&header, entry, sizeof header);
            const uint8_t* data = entry + sizeof header;
            lines += chipLine(boardText, header, data);
            FoundSymbol s;
            s.version = header.Version;
            s.centreX = header.CentreX, s.centreY = header.CentreY;
            s.rotation = header.Rotation;
            s.moduleSize = header.ModuleSize / 100.0;
            s.lightOnDark = header.Properties & NY_SYMBOL_LIGHT_ON_DARK;
            s.data.assign(reinterpret_cast<const char*>(data), header.DataLength);
            symbols_.push_back(std::move(s));
            entry += header.EntrySize;
        }
        const std::string count =
            std::to_string(record.SymbolCount) + (record.SymbolCount == 1 ? " symbol" : " symbols");
        status_ = count + " read and added to " + ChipFileName + ".";
        appendToLog(lines, true);
    }
    freeResults(&record.ResultsHandle, &record.Results);
    record.ResultsHandle = nullptr;
    record.Results = nullptr;
}

void BoardSession::releaseImage() {
    if (boardImage_.Pixels) {
        std::string why;
        if (Ny1ReadFreeMemoryFunction free = services_.imageFree(why))
            free(boardImage_.MemoryHandle, &boardImage_.Pixels);
    }
    readStatus_ = -1;
    boardImage_ = ImageDescriptor{};
    boardImage_.Size = sizeof boardImage_;
    boardHeader_ = HeaderBuffer{};
    boardHeader_.Header.biSize = 40;
}

void BoardSession::release() {
    releaseImage();
    board_.reset();
    mono_.reset();
    symbols_.clear();
}

} // namespace kelvaro
