// Services that a test scripts: the chosen file, the picture, the outside readers, and a record
// of every message box.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "frontend/core/board_session.h"

namespace kelvaro::test {

struct FakeServices : Services {
    std::string chosen;
    std::optional<Picture> picture;
    std::string whyNot = "not a bitmap"; // what loadPicture says when there is no picture
    std::string program, cache;
    std::vector<std::pair<std::string, std::string>> messages; // text, title
    std::vector<std::string> questions;
    std::vector<std::string> dialogFolders; // the folder each open dialog opened in
    bool answer = false;                    // to every question
    bool readersPresent = true;

    std::string chooseFile(const std::string&, const std::string& folder) override {
        dialogFolders.push_back(folder);
        return chosen;
    }
    void message(const std::string& text, const std::string& title) override {
        messages.emplace_back(text, title);
    }
    bool ask(const std::string& text, const std::string&) override {
        questions.push_back(text);
        return answer;
    }
    std::optional<Picture> loadPicture(const std::string&, std::string& why) override {
        if (!picture) why = whyNot;
        return picture;
    }
    std::string programFolder() override { return program; }
    std::string cacheFolder() override { return cache; }

    // The outside readers: plain functions that reach the test through `current`.
    static inline FakeServices* current = nullptr;
    std::function<uint32_t(ImageDescriptor*, ImageReadParams*, HeaderBuffer*)> onImageRead;
    std::function<uint32_t(ImageDescriptor*, SymbolReadParams*, HeaderBuffer*)> onSymbolRead;
    int imageFrees = 0, symbolFrees = 0;

    Ny1ReadDIBFunction imageRead(std::string& why) override {
        if (!readersPresent) return why = "The library Ny132 could not be loaded", nullptr;
        return [](ImageDescriptor* d, ImageReadParams* r, HeaderBuffer* h)
                   NY_CALL -> uint32_t { return current->onImageRead ? current->onImageRead(d, r, h) : 0; };
    }
    Ny1ReadFreeMemoryFunction imageFree(std::string&) override {
        return [](NyMemoryHandle, void** pixels) NY_CALL {
            ++current->imageFrees;
            *pixels = nullptr;
        };
    }
    Ny7ReadDIBFunction symbolRead(std::string& why) override {
        if (!readersPresent) return why = "The library Ny7r32 could not be loaded", nullptr;
        return [](ImageDescriptor* d, SymbolReadParams* r, HeaderBuffer* h)
                   NY_CALL -> uint32_t { return current->onSymbolRead ? current->onSymbolRead(d, r, h) : 0; };
    }
    Ny7ReadFreeMemoryFunction symbolFree(std::string&) override {
        return [](NyMemoryHandle* handle, void** results) NY_CALL {
            ++current->symbolFrees;
            *handle = nullptr;
            *results = nullptr;
        };
    }

    FakeServices() { current = this; }
    ~FakeServices() override { current = nullptr; }
};

} // namespace kelvaro::test
