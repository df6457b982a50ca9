// Lengths the user gives in millimetres, in a page's pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace nyvorn::cli {

// The resolution of images the tool makes (Code One symbols) and the one a stamp's lengths are
// taken at on a page that gives none and got none from --dpi.
inline constexpr uint32_t DefaultDpi = 300;

// `mm` millimetres at `dpi` dots per inch, rounded to the nearest pixel (halves up).
inline double millimetresToPixels(double mm, uint32_t dpi) {
    return std::floor(mm * double(dpi) / 25.4 + 0.5);
}

} // namespace nyvorn::cli
