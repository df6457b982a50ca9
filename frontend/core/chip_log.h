// The texts the board window shows and the lines it appends to Chip.txt.
#pragma once

#include <cstdint>
#include <string>

#include "nyvorn/symbol_reader.h"

namespace kelvaro {

inline constexpr const char* ChipFileName = "Chip.txt";

// One symbol's line: the board text, the data in lines of at most 32 characters (each on its own
// line, indented by one space; bytes below 32 as "."), the two numbers at offsets 20 and 24, CR LF.
std::string chipLine(const std::string& board, const SymbolResult& entry, const uint8_t* data);

// The line of a board recorded without a symbol: the board text, CR LF, " (no symbol found)", CR LF.
std::string noSymbolLine(const std::string& board);

// "Total  Symbols :<tab><n><CR><LF>"
std::string symbolsText(uint32_t count);
// The confirmation after Chip.txt was written, naming the file.
std::string confirmText();
inline constexpr const char* ConfirmTitle = "Confirm";

// The window's list entry of the `number`th symbol found (from 1): its version letter, its centre
// and its data, printable bytes as they are (Latin-1 above 159), others as "." (as Chip.txt has them):
// "1. version A at 120, 80: U7.Z".
std::string symbolListText(int number, uint32_t version, double centreX, double centreY,
                           const std::string& data);

} // namespace kelvaro
