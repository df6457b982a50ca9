// measure_skew: how far a scanned 1-bit page is turned, without changing it.
//
//     measure_skew scan.bmp
//
// NySkewDIB32 with only NY_SKEW_DETECT measures and writes the skew into the record; the projection
// method measures to hundredths of a degree and says how far to trust it (Confidence, 0 to 1000).
// The pair is the slope of the text lines in pixels: they fall -SkewDx rows every SkewDy pixels to
// the right, so a page turned clockwise has a negative SkewDx. The DIB form reads the rows in the
// file's order (support.h), so the sign is right for bottom-up files too.
//
// The report boxes are silenced with one call: a message handler that shows nothing. (Setting
// NY_QUIET in the descriptor's XResolution silences one call instead.)
#include <cmath>
#include <cstdio>

#include "nyvorn/platform.h"
#include "nyvorn/skew.h"
#include "support.h"

namespace {

int NY_CALL silent(void*, void*, const char*, const char*, uint32_t) {
    return 1; // as if OK were pressed
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s scan.bmp\n", argv[0]);
        return 2;
    }
    NyPlatformSetMessageHandler(silent, nullptr);

    PageFile page;
    if (failed(argv[1], "Ny1bmp32", readPage(argv[1], &page))) return 1;
    SkewParams skew;
    NySkewInit32(&skew, sizeof skew);
    skew.Operations = NY_SKEW_DETECT;
    skew.Method = NY_SKEW_METHOD_PROJECTION;
    const int status = failed(argv[1], "NySkew32", NySkewDIB32(&page.image, &skew, &page.header.Header));
    freePage(&page);
    if (status) return 1;

    // Pixels may be taller than wide (fax): the slope in inches is rows / yRes over pixels / xRes
    // (0 means square pixels).
    const double x = page.image.XResolution & NY_RESOLUTION_MASK;
    const double y = page.image.YResolution ? page.image.YResolution : x;
    const double xOverY = x && y ? x / y : 1.0;
    const double degrees = -std::atan2(skew.SkewDx * xOverY, double(skew.SkewDy)) * 45.0 / std::atan(1.0);
    std::printf("%s: skew %d in %d pixels: %.2f degrees %s, confidence %.2f\n", argv[1], int(skew.SkewDx),
                int(skew.SkewDy), std::fabs(degrees),
                degrees > 0   ? "clockwise"
                : degrees < 0 ? "counter-clockwise"
                              : "(level)",
                skew.Confidence / 1000.0);
    return 0;
}
