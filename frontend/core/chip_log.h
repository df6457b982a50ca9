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

} // namespace kelvaro
