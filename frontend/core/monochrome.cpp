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

std::optional<Picture> pictureFromBitmap(const uint8_t* pixels, const NyBitmapInfoHeader& h,
                                         const NyRgbQuad* colours) {
    const int bits = h.biBitCount;
    if (!pixels || h.biWidth <= 0 || h.biHeight == 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return std::nullopt;
    Picture p = Picture::sized(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight);
    const std::size_t inStride = (std::size_t(bits) * std::size_t(p.width) + 31) / 32 * 4;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* in = pixels + inStride * std::size_t(h.biHeight < 0 ? y : p.height - 1 - y);
        uint8_t* out = p.bytes.data() + std::size_t(y) * std::size_t(p.stride);
        for (int x = 0; x < p.width; ++x, out += 3) {
            if (bits == 24) {
                out[0] = in[3 * x], out[1] = in[3 * x + 1], out[2] = in[3 * x + 2];
                continue;
            }
            const int per = 8 / bits, shift = 8 - bits * (x % per + 1);
            const NyRgbQuad& c = colours[(in[x / per] >> shift) & ((1 << bits) - 1)];
            out[0] = c.Blue, out[1] = c.Green, out[2] = c.Red;
        }
    }
    return p;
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
