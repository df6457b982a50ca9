// bench-libs: Ny5w32 ny_codeone
// A full version H Code One symbol (1,480 data codewords of mixed text) encoded and painted at
// 5-pixel modules into the standard page, 1 bit and 24 bits per pixel, through NyCodeOneWrite;
// beside it the same symbol painted by the plain step-by-step painter (one fill per pattern and
// per dark data module), and NyCodeOneWriteGetSize in automatic mode.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "codeone/encodation.h"
#include "codeone/painter.h"
#include "codeone_symbol/reed_solomon.h"
#include "codeone_symbol/version_table.h"
#include "nyvorn/codeone.h"

namespace {

constexpr int kPageWidth = 2480, kPageHeight = 3508;

// Seeded mixed text (words of small letters and capitals, numbers, punctuation), cut to the
// longest length that still fits version H.
const std::string& fullMessage() {
    static const std::string message = [] {
        std::mt19937 rng(1);
        std::string text;
        while (text.size() < 4000) {
            switch (rng() % 4) {
            case 0:
                for (int i = 0, n = 2 + int(rng() % 8); i < n; ++i) text += char('a' + rng() % 26);
                break;
            case 1:
                for (int i = 0, n = 2 + int(rng() % 6); i < n; ++i) text += char('A' + rng() % 26);
                break;
            case 2:
                for (int i = 0, n = 1 + int(rng() % 9); i < n; ++i) text += char('0' + rng() % 10);
                break;
            default:
                text += ",.-/:"[rng() % 5];
                break;
            }
            text += ' ';
        }
        size_t lo = 0, hi = text.size();
        while (lo < hi) { // the longest prefix that fits
            const size_t mid = (lo + hi + 1) / 2;
            ny::codeone::Message m{reinterpret_cast<const uint8_t*>(text.data()), mid, 0, 0};
            std::vector<uint8_t> cw;
            int version = 0;
            if (ny::codeone::encodeMessage(m, 0, cw, &version).ok)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.substr(0, lo);
    }();
    return message;
}

struct PageImage {
    std::vector<uint8_t> pixels;
    ImageDescriptor d{};
    explicit PageImage(int bits) {
        const int stride = (kPageWidth * bits + 31) / 32 * 4;
        pixels.assign(size_t(stride) * kPageHeight, 0);
        d.Width = kPageWidth;
        d.Height = kPageHeight;
        d.Rows = kPageHeight;
        d.BytesPerRow = stride;
        d.Planes = 1;
        d.BitsPerPixel = uint16_t(bits);
        d.Pixels = pixels.data();
        d.XResolution = 300 | NY_QUIET;
        d.Size = sizeof d;
    }
};

CodeOneWriteParams fullRecord() {
    CodeOneWriteParams r;
    NyCodeOneWriteInit(&r, sizeof r);
    r.Data = fullMessage().data();
    r.DataLength = uint32_t(fullMessage().size());
    r.AreaLeft = 100;
    r.AreaTop = 200;
    return r;
}

void BM_NyCodeOneWrite(benchmark::State& state) {
    PageImage page(int(state.range(0)));
    CodeOneWriteParams r = fullRecord();
    for (auto _ : state) {
        if (NyCodeOneWrite(&page.d, &r) != 0) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(page.pixels.data());
    }
    state.counters["bytes"] = double(fullMessage().size());
}

// The plain painter on the same codewords (encoding included, as in the export).
void BM_PlainPainter(benchmark::State& state) {
    using namespace ny::codeone;
    PageImage page(int(state.range(0)));
    const std::string& text = fullMessage();
    for (auto _ : state) {
        Message m{reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, 0};
        std::vector<uint8_t> cw;
        int version = 0;
        encodeMessage(m, 0, cw, &version);
        const VersionInfo& v = versionInfo(version);
        cw.resize(size_t(v.totalCodewords()));
        addCheckCodewords(cw.data(), version);
        Placement p;
        p.canvas = {static_cast<uint8_t*>(page.d.Pixels), page.d.BytesPerRow, kPageHeight,
                    page.d.BitsPerPixel, false};
        p.left = 100;
        p.top = 200;
        p.dark = page.d.BitsPerPixel == 1 ? 1 : 0;
        p.light = page.d.BitsPerPixel == 1 ? 0 : 0xFFFFFF;
        paintSymbolPlain(p, v, cw.data());
        benchmark::DoNotOptimize(page.pixels.data());
    }
}

void BM_Encode(benchmark::State& state) {
    const std::string& text = fullMessage();
    for (auto _ : state) {
        ny::codeone::Message m{reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, 0};
        std::vector<uint8_t> cw;
        int version = 0;
        benchmark::DoNotOptimize(ny::codeone::encodeMessage(m, 0, cw, &version).used);
    }
}

void BM_NyCodeOneWriteGetSize(benchmark::State& state) {
    ImageDescriptor d{};
    d.XResolution = 300;
    for (auto _ : state) {
        CodeOneWriteParams r = fullRecord();
        if (NyCodeOneWriteGetSize(&d, &r) != 0) state.SkipWithError("size failed");
        benchmark::DoNotOptimize(r.AreaWidth);
    }
}

BENCHMARK(BM_NyCodeOneWrite)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPainter)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NyCodeOneWriteGetSize)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
