#include "frontend/core/board_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "frontend/core/board_file.h"
#include "frontend/core/chip_log.h"

namespace kelvaro {
namespace fs = std::filesystem;

BoardSession::BoardSession(Services& services) : services_(services) {
    releaseImage();
    readStatus_ = 0;
}

BoardSession::~BoardSession() {
    release();
}

void BoardSession::load() {
    const std::string file = services_.chooseFile(OpenFilter);
    if (file.empty()) return;
    std::optional<Picture> picture = services_.loadPicture(file);
    if (!picture) {
        services_.message(file + " could not be loaded as a bitmap (error 80040002).");
        return;
    }
    board_ = std::move(picture);
    pictureFolder_ = fs::path(file).parent_path().string();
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
    services_.message(std::string(BoardFileName) + " could not be written to " + inProgram.string() + " or " +
                      inCache.string());
    return {};
}

void BoardSession::monochrome(const std::string& cutoffText) {
    if (!board_) {
        services_.message("Load a board picture first.");
        return;
    }
    const int cutoff = parseCutoff(cutoffText);
    if (cutoff < 0) {
        services_.message("Enter an RGB cut-off value between 0 and 255.");
        return;
    }
    const std::string path = writeBoardFile(kelvaro::monochrome(*board_, cutoff));
    if (path.empty()) return;
    boardFile_ = path;
    std::string why;
    Ny1ReadDIBFunction read = services_.imageRead(why);
    releaseImage(); // the previous picture's block is replaced
    if (!read) {
        services_.message(why);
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
}

void BoardSession::detect(const std::string& boardText) {
    if (readStatus_ != 0) {
        services_.message(std::to_string(readStatus_));
        return;
    }
    std::string why;
    Ny7ReadDIBFunction read = services_.symbolRead(why);
    Ny7ReadFreeMemoryFunction release = read ? services_.symbolFree(why) : nullptr;
    if (!read || !release) {
        services_.message(why);
        return;
    }
    SymbolReadParams record{};
    record.Length = sizeof record;
    record.Flags = 6;
    record.Option = 200;
    const uint32_t status = read(&boardImage_, &record, &boardHeader_);
    if (status != 0) {
        services_.message(readStatusText(status));
    } else {
        services_.message(symbolsText(record.SymbolCount));
        const fs::path log = fs::path(pictureFolder_) / ChipFileName;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(log.string().c_str(), "ab"),
                                                            std::fclose);
        if (!out) {
            services_.message(std::string(ChipFileName) + " could not be opened in " + pictureFolder_);
        } else {
            const auto* entry = static_cast<const uint8_t*>(record.Results);
            for (uint32_t i = 0; i < record.SymbolCount; ++i) {
                SymbolResult header;
                std::memcpy(&header, entry, sizeof header);
                const std::string line = chipLine(boardText, header, entry + sizeof header);
                std::fwrite(line.data(), 1, line.size(), out.get());
                entry += header.EntrySize;
            }
            const bool written = std::fclose(out.release()) == 0;
            services_.message(written ? confirmText() : std::string(ChipFileName) + " could not be written",
                              ConfirmTitle);
        }
    }
    release(&record.ResultsHandle, &record.Results);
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
}

} // namespace kelvaro
