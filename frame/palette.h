// The sixteen standard colours and the colour distance that picks the nearest of a palette's
// entries. Header-only and free of the kit's other headers, so that the device-dependent bitmaps
// of platform/posix, below the frame, match colours exactly as the modules do.
#pragma once

#include <cstdint>

namespace ny::frame {

// Colour values are 0x00BBGGRR; the top byte takes no part. The squared distance in RGB space.
constexpr uint32_t colourDistance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

// The standard 16-colour palette, 0x00BBGGRR: black, the eight dark colours with light grey, then
// dark grey and the bright colours, white last.
inline constexpr uint32_t kStandardColours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                                  0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                  0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The index of the standard colour nearest to `colour`, ties to the lowest.
constexpr uint32_t nearestStandardColour(uint32_t colour) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 16; ++i)
        if (colourDistance(colour, kStandardColours[i]) < colourDistance(colour, kStandardColours[best]))
            best = i;
    return best;
}

} // namespace ny::frame
