// The binarizer's methods on pictures drawn here: the global threshold exact at every row width
// (the sixteen-pixel steps and the tail), colour as its grey, the adaptive method on what a global
// threshold gets wrong (uneven light, large dark areas, blank noisy paper), the window from
// millimetres at each axis's resolution, and the method names.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "binarize/binarize.h"

using namespace nyvorn::binarize;

namespace {

int strideOf(int width) {
    return (width + 31) / 32 * 4;
}

struct Bits {
    int width, height, stride;
    std::vector<uint8_t> data;
    Bits(int w, int h) : width(w), height(h), stride(strideOf(w)), data(std::size_t(stride) * h, 0xA5) {}
    bool ink(int x, int y) const { return data[std::size_t(y) * stride + x / 8] >> (7 - x % 8) & 1; }
    uint64_t inkCount() const {
        uint64_t n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += ink(x, y);
        return n;
    }
};

Bits run(const std::vector<uint8_t>& pixels, int width, int height, int bits, const Options& options,
         uint32_t dpi = 300, Outcome* outcome = nullptr) {
    Bits out(width, height);
    const int stride = bits == 24 ? 3 * width : width;
    const Outcome o = binarize({pixels.data(), width, height, stride, bits, dpi, dpi}, out.data.data(),
                               out.stride, options);
    if (outcome) *outcome = o;
    return out;
}

Options method(Method m, int level = 128) {
    Options o;
    o.method = m, o.level = level;
    return o;
}

TEST(Binarize, MethodNames) {
    const struct {
        const char* text;
        bool ok;
        Method method;
        int level;
    } cases[] = {
        {"auto", true, Method::Auto, 128},
        {"adaptive", true, Method::Adaptive, 128},
        {"otsu", true, Method::Otsu, 128},
        {"threshold:0", true, Method::Threshold, 0},
        {"threshold:256", true, Method::Threshold, 256},
        {"threshold:97", true, Method::Threshold, 97},
        {"threshold:257", false, Method::Auto, 0},
        {"threshold:", false, Method::Auto, 0},
        {"threshold:-1", false, Method::Auto, 0},
        {"threshold:12x", false, Method::Auto, 0},
        {"Otsu", false, Method::Auto, 0},
        {"", false, Method::Auto, 0},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(parseMethod(c.text, o, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(o.method, c.method) << c.text;
            EXPECT_EQ(o.level, c.level) << c.text;
        } else {
            EXPECT_NE(error.find("threshold:N"), std::string::npos) << c.text;
        }
    }
}

// Levels below the threshold are ink, at every width (whole sixteen-pixel steps and the tail), and
// the bits past the width are clear.
TEST(Binarize, GlobalThresholdIsExactAtEveryWidth) {
    std::mt19937 rng(5);
    for (int width : {1, 7, 8, 15, 16, 17, 31, 33, 40, 100})
        for (int level : {0, 1, 128, 255, 256}) {
            std::vector<uint8_t> grey(std::size_t(width) * 3);
            for (uint8_t& v : grey) v = uint8_t(rng());
            grey[0] = uint8_t(std::min(level, 255)), grey[grey.size() - 1] = uint8_t(std::max(level - 1, 0));
            const Bits out = run(grey, width, 3, 8, method(Method::Threshold, level));
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(out.ink(x, y), grey[std::size_t(y) * width + x] < level)
                        << width << " " << level << " " << x << "," << y;
                for (int x = width; x < (width + 7) / 8 * 8; ++x) ASSERT_FALSE(out.ink(x, y)) << width;
            }
        }
}

TEST(Binarize, ColourIsItsGrey) {
    const int w = 61, h = 47;
    std::mt19937 rng(3);
    std::vector<uint8_t> bgr(std::size_t(w) * h * 3), grey(std::size_t(w) * h);
    for (uint8_t& v : bgr) v = uint8_t(rng());
    for (int y = 0; y < h; ++y) greyFromBgr(&bgr[std::size_t(y) * w * 3], &grey[std::size_t(y) * w], w);
    EXPECT_EQ(grey[0], (117 * bgr[0] + 601 * bgr[1] + 306 * bgr[2]) >> 10);
    for (Method m : {Method::Adaptive, Method::Otsu, Method::Threshold})
        EXPECT_EQ(run(bgr, w, h, 24, method(m)).data, run(grey, w, h, 8, method(m)).data) << methodName(m);
}

// A page lit from 100 % on the left to 45 % on the right, with noise: thin strokes everywhere, a
// black panel larger than the window, blank paper. The adaptive method finds every stroke and the
// whole panel and leaves the paper blank; one global threshold cannot.
TEST(Binarize, AdaptiveCopesWithUnevenLightLargeInkAndBlankPaper) {
    const int w = 1200, h = 300;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 5);
    std::vector<uint8_t> grey(std::size_t(w) * h);
    auto isStroke = [](int x, int y) { return y >= 40 && y < 100 && x % 40 < 4; };          // 4 px wide
    auto isPanel = [](int x, int y) { return y >= 150 && y < 280 && x >= 500 && x < 800; }; // 300 x 130
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double light = 1.0 - 0.55 * x / (w - 1);
            const double level = (isStroke(x, y) || isPanel(x, y) ? 30 : 230) * light + noise(rng);
            grey[std::size_t(y) * w + x] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
        }
    Outcome outcome;
    const Bits out = run(grey, w, h, 8, Options{}, 300, &outcome);
    EXPECT_EQ(outcome.method, Method::Adaptive);
    uint64_t strokeMissed = 0, panelMissed = 0, paperInk = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isStroke(x, y))
                strokeMissed += !out.ink(x, y);
            else if (isPanel(x, y))
                panelMissed += !out.ink(x, y);
            else
                paperInk += out.ink(x, y);
        }
    EXPECT_EQ(strokeMissed, 0u);
    EXPECT_EQ(panelMissed, 0u);
    EXPECT_LT(paperInk, 200u); // only where the strokes' edges meet the paper
    // The same page through one threshold, at its own best level: the dim side's paper is ink.
    const Bits global = run(grey, w, h, 8, method(Method::Otsu));
    EXPECT_GT(global.inkCount(), out.inkCount() + 50000);
}

// A grey picture that holds only black and white comes out as its own bits, large black areas too.
TEST(Binarize, TwoLevelPictureKeepsItsBits) {
    const int w = 300, h = 200;
    std::vector<uint8_t> grey(std::size_t(w) * h, 255);
    for (int y = 20; y < 180; ++y)
        for (int x = 0; x < w; ++x)
            if (x >= 100 || (x / 3 + y / 5) % 4 == 0) grey[std::size_t(y) * w + x] = 0;
    const Bits out = run(grey, w, h, 8, Options{});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(out.ink(x, y), grey[std::size_t(y) * w + x] == 0) << x << "," << y;
}

TEST(Binarize, WindowFromMillimetresAtEachAxisResolution) {
    const std::vector<uint8_t> grey(64 * 64, 200);
    const struct {
        uint32_t xDpi, yDpi;
        int windowPixels, wantWidth, wantHeight;
        bool assumed;
    } cases[] = {
        {300, 300, 0, 45, 45, false}, // 4 mm is 47.2 pixels: cells of 9
        {150, 150, 0, 25, 25, false},  {600, 600, 0, 95, 95, false},
        {204, 98, 0, 30, 15, false}, // fax pixels are twice as tall
        {0, 0, 0, 45, 45, true},     // no resolution: 300 dpi assumed, and said
        {300, 300, 60, 60, 60, false},
    };
    for (const auto& c : cases) {
        Options o;
        o.windowPixels = c.windowPixels;
        Bits out(64, 64);
        const Outcome r =
            binarize({grey.data(), 64, 64, 64, 8, c.xDpi, c.yDpi}, out.data.data(), out.stride, o);
        EXPECT_EQ(r.windowWidth, c.wantWidth) << c.xDpi;
        EXPECT_EQ(r.windowHeight, c.wantHeight) << c.yDpi;
        EXPECT_EQ(r.assumedDpi, c.assumed) << c.xDpi;
        EXPECT_EQ(out.inkCount(), 0u);
    }
}

TEST(Binarize, OtsuSplitsTwoModes) {
    uint64_t histogram[256] = {};
    for (int v = 20; v < 60; ++v) histogram[v] = 100;
    for (int v = 180; v < 230; ++v) histogram[v] = 400;
    const int level = otsuLevel(histogram);
    EXPECT_GT(level, 59);
    EXPECT_LE(level, 180);
}

} // namespace
