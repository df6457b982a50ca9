// libpng's failures as a message and a jump back to the caller's setjmp, and its warnings kept in
// the same record: shared by the PNG decoder and the tool's PNG writer.
#pragma once

#include <png.h>
#include <string>
#include <vector>

namespace nyvorn::decode {

struct PngErrors {
    std::string message;
    std::vector<std::string> warnings;
};

inline void onPngError(png_structp png, png_const_charp text) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->message = text;
    png_longjmp(png, 1);
}
inline void onPngWarning(png_structp png, png_const_charp text) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->warnings.push_back(text);
}

} // namespace nyvorn::decode
