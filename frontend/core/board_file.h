// BoardTemp.bmp: the black-and-white picture that the generic reader is given.
#pragma once

#include <string>

#include "frontend/core/monochrome.h"

namespace kelvaro {

inline constexpr const char* BoardFileName = "BoardTemp.bmp";

// Writes a black-and-white picture (every pixel 0 or 255) as a 1-bit BMP file whose colour table
// is black, white: a white pixel is a set bit. False when the file could not be written whole.
bool writeMonochromeBmp(const std::string& path, const Picture& mono);

// What is wrong with a BMP file that a picture loader would take anyway: a header that does not
// describe a bitmap, or pixel rows the file does not hold in full (a loader fills the missing
// rows from whatever its memory held). "" for a whole BMP file and for files of other kinds.
std::string bmpFault(const std::string& path);

} // namespace kelvaro
