// The driver: checks the request, makes colour pictures grey, picks the method and the window.
#include "binarize/binarize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "binarize/adaptive.h"
#include "binarize/pack.h"

namespace nyvorn::binarize {
namespace {

// A window side of `mm` millimetres at `dpi`, as a cell side (a fifth of it), 1 to 255 pixels.
int cellSide(double mm, uint32_t dpi) {
    const double pixels = mm * dpi / 25.4;
    return int(std::clamp(std::lround(pixels / 5), 1L, 255L));
}

void histogramOf(const uint8_t* grey, std::ptrdiff_t stride, int width, int height, uint64_t histogram[256]) {
    // Four counts per level, so that runs of one level do not wait on one counter.
    std::vector<uint32_t> counts(4 * 256);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + std::ptrdiff_t(y) * stride;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            ++counts[row[x]], ++counts[256 + row[x + 1]], ++counts[512 + row[x + 2]],
                ++counts[768 + row[x + 3]];
        }
        for (; x < width; ++x) ++counts[row[x]];
        if ((y & 1023) == 1023 || y == height - 1) { // flushed before 32-bit counts could overflow
            for (int i = 0; i < 256; ++i)
                histogram[i] += uint64_t(counts[i]) + counts[256 + i] + counts[512 + i] + counts[768 + i];
            std::fill(counts.begin(), counts.end(), 0u);
        }
    }
}

} // namespace

void greyFromBgr(const uint8_t* bgr, uint8_t* grey, int width) {
    // The usual weights of the three primaries, in 1/1024.
    for (int x = 0; x < width; ++x)
        grey[x] = uint8_t((117 * bgr[3 * x] + 601 * bgr[3 * x + 1] + 306 * bgr[3 * x + 2]) >> 10);
}

int otsuLevel(const uint64_t histogram[256]) {
    double total = 0, weighted = 0;
    for (int i = 0; i < 256; ++i) total += double(histogram[i]), weighted += double(i) * double(histogram[i]);
    double below = 0, belowWeighted = 0, best = -1;
    int level = 128;
    for (int t = 0; t < 255; ++t) {
        below += double(histogram[t]);
        belowWeighted += double(t) * double(histogram[t]);
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double meanBelow = belowWeighted / below, meanAbove = (weighted - belowWeighted) / above;
        const double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) best = between, level = t + 1;
    }
    return level;
}

Outcome binarize(const Picture& in, uint8_t* out, std::ptrdiff_t outStride, const Options& options) {
    Outcome outcome;
    const int width = in.width, height = in.height;
    // Colour pictures are made grey once; the adaptive method reads its input twice.
    std::vector<uint8_t> converted;
    const uint8_t* grey = in.pixels;
    std::ptrdiff_t greyStride = in.stride;
    if (in.bitsPerPixel == 24) {
        converted.resize(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            greyFromBgr(in.pixels + std::ptrdiff_t(y) * in.stride, converted.data() + std::size_t(y) * width,
                        width);
        grey = converted.data(), greyStride = width;
    }
    const Method method = options.method == Method::Auto ? Method::Adaptive : options.method;
    outcome.method = method;
    if (method == Method::Adaptive) {
        int cw, ch;
        if (options.windowPixels > 0) {
            cw = ch = int(std::clamp(std::lround(options.windowPixels / 5.0), 1L, 255L));
        } else {
            outcome.assumedDpi = in.xDpi == 0;
            const uint32_t xDpi = in.xDpi ? in.xDpi : AssumedDpi, yDpi = in.yDpi ? in.yDpi : xDpi;
            cw = cellSide(options.windowMm, xDpi), ch = cellSide(options.windowMm, yDpi);
        }
        outcome.windowWidth = 5 * cw, outcome.windowHeight = 5 * ch;
        binarizeAdaptive(grey, greyStride, width, height, cw, ch, options.sensitivity, out, outStride);
        return outcome;
    }
    int level = std::clamp(options.level, 0, 256);
    if (method == Method::Otsu) {
        uint64_t histogram[256] = {};
        histogramOf(grey, greyStride, width, height, histogram);
        level = otsuLevel(histogram);
    }
    outcome.level = level;
    for (int y = 0; y < height; ++y)
        packBelowLevel(grey + std::ptrdiff_t(y) * greyStride, level, out + std::ptrdiff_t(y) * outStride,
                       width);
    return outcome;
}

bool parseMethod(const std::string& text, Options& options, std::string& error) {
    if (text == "auto" || text == "adaptive" || text == "otsu") {
        options.method = text == "auto" ? Method::Auto : text == "adaptive" ? Method::Adaptive : Method::Otsu;
        return true;
    }
    const std::string prefix = "threshold:";
    if (text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size() &&
        text.size() <= prefix.size() + 3 &&
        std::all_of(text.begin() + std::ptrdiff_t(prefix.size()), text.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        const int level = std::atoi(text.c_str() + prefix.size());
        if (level <= 256) {
            options.method = Method::Threshold;
            options.level = level;
            return true;
        }
    }
    error = "--binarize " + text + ": use auto, adaptive, otsu or threshold:N (N from 0 to 256)";
    return false;
}

const char* methodName(Method method) {
    switch (method) {
    case Method::Auto:
        return "auto";
    case Method::Adaptive:
        return "adaptive";
    case Method::Otsu:
        return "otsu";
    default:
        return "threshold";
    }
}

std::string Outcome::describe() const {
    char text[96];
    if (method == Method::Adaptive)
        std::snprintf(text, sizeof text, "adaptive, window %d x %d px%s", windowWidth, windowHeight,
                      assumedDpi ? " (300 dpi assumed)" : "");
    else if (method == Method::Otsu)
        std::snprintf(text, sizeof text, "otsu, level %d", level);
    else
        std::snprintf(text, sizeof text, "threshold %d", level);
    return text;
}

std::string Outcome::json() const {
    char text[128];
    if (method == Method::Adaptive)
        std::snprintf(text, sizeof text, "{\"method\":\"adaptive\",\"window_px\":[%d,%d],\"assumed_dpi\":%s}",
                      windowWidth, windowHeight, assumedDpi ? "true" : "false");
    else
        std::snprintf(text, sizeof text, "{\"method\":\"%s\",\"level\":%d}", methodName(method), level);
    return text;
}

} // namespace nyvorn::binarize
