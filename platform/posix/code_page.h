// Text arrives as single-byte Windows-1252 characters; fonts are indexed by Unicode.
#pragma once

#include <cstdint>

namespace ny::platform::posix {

// Windows-1252 characters 0x80-0x9F as Unicode; the rest of the code page is Latin-1.
inline constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                             0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

inline uint32_t unicodeOf(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

} // namespace ny::platform::posix
