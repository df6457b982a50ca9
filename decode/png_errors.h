// libpng's failures as a message and a jump back to the caller's setjmp, and its warnings dropped:
// shared by the PNG decoder and the tool's PNG writer.
#pragma once

#include <png.h>
#include <string>

namespace nyvorn::decode {

struct PngErrors {
    std::string message;
};

inline void onPngError(png_structp png, png_const_charp text) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->message = text;
    png_longjmp(png, 1);
}
inline void onPngWarning(png_structp, png_const_charp) {}

} // namespace nyvorn::decode
