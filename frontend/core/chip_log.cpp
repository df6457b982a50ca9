#include "frontend/core/chip_log.h"

#include <cstdio>

namespace kelvaro {
namespace {

// A number as the log writes it: a space or "-", the digits, a space.
std::string logNumber(int32_t value) {
    const int64_t v = value;
    std::string text(1, v < 0 ? '-' : ' ');
    text += std::to_string(v < 0 ? -v : v);
    text += ' ';
    return text;
}

} // namespace

std::string chipLine(const std::string& board, const SymbolResult& entry, const uint8_t* data) {
    std::string line = board;
    line.reserve(board.size() + entry.DataLength + entry.DataLength / 32 * 3 + 32);
    for (uint32_t j = 0; j < entry.DataLength; ++j) {
        if (j % 32 == 0) line += "\r\n ";
        line += data[j] >= 32 ? static_cast<char>(data[j]) : '.';
    }
    line += logNumber(entry.CentreX);
    line += logNumber(entry.CentreY);
    line += "\r\n";
    return line;
}

std::string noSymbolLine(const std::string& board) {
    return board + "\r\n (no symbol found)\r\n";
}

std::string symbolsText(uint32_t count) {
    return "Total  Symbols :\t" + std::to_string(count) + "\r\n";
}

std::string confirmText() {
    return std::string("Data added to ") + ChipFileName + " in image folder";
}

std::string symbolListText(int number, uint32_t version, double centreX, double centreY,
                           const std::string& data) {
    char head[96];
    std::snprintf(head, sizeof head, "%d. version %c at %g, %g: ", number, char('A' + int(version) - 3),
                  centreX, centreY);
    std::string text = head;
    for (unsigned char c : data) text += (c >= 32 && c < 127) || c >= 160 ? char(c) : '.';
    return text;
}

} // namespace kelvaro
