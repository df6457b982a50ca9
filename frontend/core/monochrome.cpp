#include "frontend/core/monochrome.h"

#include <algorithm>
#include <cctype>

namespace kelvaro {

Picture monochrome(const Picture& picture, int cutoff) {
    Picture out = picture;
    std::fill(out.bytes.begin(), out.bytes.end(), 0);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.bytes.data() + std::size_t(y) * picture.stride;
        uint8_t* row = out.bytes.data() + std::size_t(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x) {
            const int sum = in[3 * x] + in[3 * x + 1] + in[3 * x + 2];
            const int average = (sum + 1) / 3; // a third never ties, so this is round-to-nearest
            if (average <= cutoff) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
        }
    }
    return out;
}

int parseCutoff(const std::string& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (i == end || end - i > 3) return -1;
    int value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value <= 255 ? value : -1;
}

} // namespace kelvaro
