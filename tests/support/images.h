// Images that tests draw in code: ASCII-art bitmaps, seeded random pages, pixel access.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nyvorn/common.h"

namespace ny::test {

// A 1-bit image in its own buffer, with a descriptor that points at it.
struct BitImage {
    int width = 0, height = 0, stride = 0;
    bool paperIsOne = false, lsbFirst = false;
    std::vector<uint8_t> bytes;

    BitImage() = default;
    BitImage(int width, int height, bool paperIsOne = false, bool lsbFirst = false, int stride = 0);

    bool ink(int x, int y) const;
    void setInk(int x, int y, bool ink = true);
    uint8_t* row(int y) { return bytes.data() + std::size_t(y) * stride; }
    ImageDescriptor descriptor(uint32_t xResolution = 300 | NY_QUIET);

    // Rows of '#' (ink) and '.' (paper), all of the same length.
    static BitImage fromArt(const std::vector<std::string>& rows, bool paperIsOne = false);
    std::vector<std::string> art() const;
};

// Ink with the given probability at every pixel; padding bits random too.
BitImage randomImage(std::mt19937& rng, int width, int height, double inkProbability, bool paperIsOne,
                     bool lsbFirst);

} // namespace ny::test
