// The black-and-white step of the board window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro {

// A 24-bit picture: rows top-down, blue-green-red, each row `stride` bytes (padded to 4).
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bytes;
};

// Every pixel whose average of its three bytes (rounded to the nearest integer) is at most
// `cutoff` becomes white (255, 255, 255), every other pixel black: dark marks turn white, so the
// symbol reader sees them as light on dark. Padding bytes stay 0.
Picture monochrome(const Picture& picture, int cutoff);

// The cut-off typed by the operator: a whole number from 0 to 255, or -1 when the text is not one.
int parseCutoff(const std::string& text);

} // namespace kelvaro
