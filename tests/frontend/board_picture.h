// Board pictures for Kelvaro's end-to-end tests, painted with the kit's Code One writer, and the
// check of what Detect appended to Chip.txt for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvaro::test {

struct BoardSymbol {
    std::string data;
    int left, top;
};

// A light-grey board, 700 x 420 pixels at 24 bits, with dark symbols at 6-pixel modules, written
// as a BMP file.
void writeBoard(const std::string& path, const std::vector<BoardSymbol>& symbols);

// Chip.txt holds one line for each symbol and nothing else: the board text, CR LF, a space and the
// data (under 32 bytes: one line), the centre's two numbers, CR LF.
void expectEachSymbolLogged(const std::filesystem::path& log, const std::string& board,
                            const std::vector<BoardSymbol>& symbols);

} // namespace kelvaro::test
