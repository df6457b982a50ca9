// Lengths the user gives in millimetres, in a page's pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace nyvorn::cli {

// `mm` millimetres at `dpi` dots per inch, rounded to the nearest pixel (halves up).
inline double millimetresToPixels(double mm, uint32_t dpi) {
    return std::floor(mm * double(dpi) / 25.4 + 0.5);
}

} // namespace nyvorn::cli
