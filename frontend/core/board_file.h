// BoardTemp.bmp: the black-and-white picture that the generic reader is given.
#pragma once

#include <string>

#include "frontend/core/monochrome.h"

namespace kelvaro {

inline constexpr const char* BoardFileName = "BoardTemp.bmp";

// Writes a black-and-white picture (every pixel 0 or 255) as a 1-bit BMP file whose colour table
// is black, white: a white pixel is a set bit. False when the file could not be written whole.
bool writeMonochromeBmp(const std::string& path, const Picture& mono);

} // namespace kelvaro
