// Grey pictures made 1-bit. The adaptive method copes with uneven light, shadows at the edges and
// faint print: each pixel is compared with a threshold from the mean and spread of the grey levels
// around it, with the spread measured against the paper's local brightness, so that a page lit at
// half strength on one side binarizes like one lit evenly. The window is given in pixels or in
// millimetres (converted at the picture's resolution, each axis at its own).
//
// Input: 8-bit grey rows (0 black, 255 white) or 24-bit blue-green-red rows, any stride. Output:
// 1-bit rows, a set bit is ink, the leftmost pixel in the most significant bit; the caller owns
// both buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nyvorn::binarize {

enum class Method {
    Auto,      // adaptive for grey and colour pictures (what Auto resolves to today)
    Adaptive,  // local mean and spread over a window, against the local paper level
    Otsu,      // one global threshold from the picture's histogram
    Threshold, // one global threshold given by the caller
};

// The window's side when the caller gives none: 4 mm, about the height of a line of body text,
// 47 pixels at 300 dpi.
constexpr double DefaultWindowMm = 4.0;
// The resolution assumed for a millimetre window on a picture that gives none.
constexpr uint32_t AssumedDpi = 300;

struct Options {
    Method method = Method::Auto;
    int level = 128; // Threshold: grey levels below it become ink (0 to 256)
    double windowMm = DefaultWindowMm;
    int windowPixels = 0; // when above 0, the window's side in pixels on both axes (windowMm unused)
    // How far below the local mean a pixel must be, relative to the local contrast, to be ink
    // (Sauvola's k). Tuned on the quality harness's grey pages.
    double sensitivity = 0.30;
};

struct Picture {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    int bitsPerPixel = 8;        // 8 (grey) or 24 (blue, green, red)
    uint32_t xDpi = 0, yDpi = 0; // 0: unknown (millimetre windows then assume AssumedDpi)
};

// What was done, for reports.
struct Outcome {
    Method method = Method::Adaptive;      // never Auto
    int level = 0;                         // the global methods' threshold
    int windowWidth = 0, windowHeight = 0; // the adaptive method's window in pixels
    bool assumedDpi = false;               // a millimetre window at AssumedDpi
    // "adaptive, window 47 x 47 px", "otsu, level 141", "threshold 128".
    std::string describe() const;
    // {"method":"adaptive","window_px":[47,47]}, {"method":"otsu","level":141}, ...
    std::string json() const;
};

// Writes the 1-bit picture into `out` (rows of `outStride` bytes, at least (width + 7) / 8; bits
// past the width come out clear).
Outcome binarize(const Picture& in, uint8_t* out, std::ptrdiff_t outStride, const Options& options);

// Parses "auto", "adaptive", "otsu" or "threshold:N" (N from 0 to 256) into `options`. False with
// `error` set otherwise.
bool parseMethod(const std::string& text, Options& options, std::string& error);
const char* methodName(Method method);

// The global methods' parts, for callers with a grey picture of their own.
int otsuLevel(const uint64_t histogram[256]); // pixels below the level are ink
void greyFromBgr(const uint8_t* bgr, uint8_t* grey, int width);

} // namespace nyvorn::binarize
