// Transparent pixels composited over white paper: what a page printed from the picture shows.
#pragma once

#include <cstdint>

namespace nyvorn::decode {

// A level with its own (unassociated) alpha.
inline uint8_t overWhite(unsigned level, unsigned alpha) {
    return uint8_t((level * alpha + 255 * (255 - alpha) + 127) / 255);
}
// A level already multiplied by its alpha (associated alpha).
inline uint8_t premultipliedOverWhite(unsigned level, unsigned alpha) {
    const unsigned v = level + 255 - alpha;
    return uint8_t(v > 255 ? 255 : v);
}

} // namespace nyvorn::decode
