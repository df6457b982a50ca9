// The black-and-white step of the board window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nyvorn/common.h"

namespace kelvaro {

// A 24-bit picture: rows top-down, blue-green-red, each row `stride` bytes (padded to 4).
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bytes;

    // A black picture of `w` x `h` pixels (every byte 0, padding too).
    static Picture sized(int w, int h) {
        Picture p;
        p.width = w, p.height = h, p.stride = (3 * w + 3) / 4 * 4;
        p.bytes.assign(std::size_t(p.stride) * std::size_t(h), 0);
        return p;
    }
};

// Every pixel whose average of its three bytes (rounded to the nearest integer) is at most
// `cutoff` becomes white (255, 255, 255), every other pixel black: dark marks turn white, so the
// symbol reader sees them as light on dark. Padding bytes stay 0.
Picture monochrome(const Picture& picture, int cutoff);

// A picture as the generic reader hands it out (the descriptor's pixels, the header's size, depth,
// colour table and row order) at 24 bits; nothing for a depth other than 1, 4, 8 or 24 bits.
std::optional<Picture> pictureFromBitmap(const uint8_t* pixels, const NyBitmapInfoHeader& header,
                                         const NyRgbQuad* colours);

// The cut-off typed by the operator: a whole number from 0 to 255, or -1 when the text is not one.
int parseCutoff(const std::string& text);

} // namespace kelvaro
