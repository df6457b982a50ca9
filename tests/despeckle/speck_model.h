// A plain per-pixel model of the speck filter, written from its definition, as the oracle of the
// differential tests.
#pragma once

#include <cstdint>
#include <vector>

namespace ny::test {

struct SpeckImage {
    std::vector<uint8_t> bytes; // rows of `stride` bytes
    int width = 0, stride = 0;
    int workRows = 0; // the rows the filter works on (the buffer may hold more)
    bool lsbFirst = false, paperIsOne = false;
};

// The image after the speck filter of `mode` (0 to 5).
std::vector<uint8_t> speckModel(const SpeckImage& image, int mode);

} // namespace ny::test
