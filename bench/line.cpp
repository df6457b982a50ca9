// bench-libs: NyLine32 lept
// NyLine32 on the standard page (text, a ruled grid, specks, turned by 1.5 degrees), beside
// Leptonica's morphological line removal in the same run: an opening with a 51 x 1 and a 1 x 51
// brick in its fastest form (pixOpenCompBrickDwa), the union subtracted from the page; and the
// same followed by a stroke repair (1 x 7 and 7 x 1 closings of the result, kept inside the
// horizontal and the vertical line masks). Pages: 0 the standard page, 1 a blank page (the fixed
// cost). NyLine32 with Passes 0 shows the cost of the lists alone. Each quality counter is a
// percentage: of the rule pixels left, of the text pixels under the rules kept, of the text pixels
// lost elsewhere.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <leptonica/allheaders.h>

#include "bench/page_generator.h"
#include "cli/line_settings.h"
#include "nyvorn/line.h"

namespace {

using ny::bench::Page;

struct Pages {
    Page page;
    std::vector<uint8_t> textUnderRules; // text pixels that the rules cover
};

const Pages& pages(int kind) {
    static Pages all[2];
    Pages& p = all[kind];
    if (p.page.width == 0) {
        ny::bench::PageOptions options;
        if (kind == 1) options.text = options.grid = false, options.specks = 0;
        p.page = ny::bench::makePage(options);
        // The same page without the grid holds the text that the rules are drawn over.
        options.grid = false;
        const Page text = ny::bench::makePage(options);
        p.textUnderRules.resize(p.page.bits.size());
        for (std::size_t i = 0; i < p.textUnderRules.size(); ++i)
            p.textUnderRules[i] = text.textMask[i] & p.page.rules[i];
    }
    return p;
}

ImageDescriptor describe(std::vector<uint8_t>& bits, const Page& p) {
    return ny::bench::describePage(p, bits.data());
}

// Quality of a cleaned page (rows as the page's: most significant bit first, ink set).
void setQuality(benchmark::State& state, const Pages& p, const std::vector<uint8_t>& out) {
    auto count = [](uint8_t v) { return double(__builtin_popcount(v)); };
    double rules = 0, rulesLeft = 0, under = 0, underKept = 0, text = 0, textLost = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint8_t onlyText = p.page.textMask[i];
        rules += count(p.page.rules[i]);
        rulesLeft += count(p.page.rules[i] & out[i] & ~p.textUnderRules[i]);
        under += count(p.textUnderRules[i]);
        underKept += count(p.textUnderRules[i] & out[i]);
        text += count(onlyText);
        textLost += count(onlyText & ~out[i]);
    }
    if (rules == 0) return;
    state.counters["rules_left_pct"] = 100 * rulesLeft / rules;
    state.counters["under_kept_pct"] = under ? 100 * underKept / under : 0;
    state.counters["text_lost_pct"] = 100 * textLost / text;
}

void rates(benchmark::State& state, const Page& p) {
    state.SetItemsProcessed(int64_t(state.iterations()) * p.height);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
}

// Passes 0 leaves the page as it is, so the same buffer serves every iteration.
void BM_NyLine32NoPass(benchmark::State& state) {
    const Page& p = pages(int(state.range(0))).page;
    std::vector<uint8_t> bits = p.bits;
    LineParams params;
    NyLineInit32(&params, sizeof params);
    params.Passes = 0;
    const ImageDescriptor d = describe(bits, p);
    for (auto _ : state)
        if (NyLine32(&d, &params) != 0) state.SkipWithError("NyLine32 failed");
    if (bits != p.bits) state.SkipWithError("the page changed");
    rates(state, p);
}

// The default record. The page is copied back before each call; the copy is timed too (a
// memcpy of the page, well under a tenth of a millisecond).
// NyLine32 with `params` on a fresh copy of the page each time.
void runLine(benchmark::State& state, const LineParams& params) {
    const Pages& p = pages(int(state.range(0)));
    std::vector<uint8_t> bits = p.page.bits;
    const ImageDescriptor d = describe(bits, p.page);
    for (auto _ : state) {
        std::memcpy(bits.data(), p.page.bits.data(), bits.size());
        if (NyLine32(&d, &params) != 0) state.SkipWithError("NyLine32 failed");
    }
    rates(state, p.page);
    setQuality(state, p, bits);
}

void BM_NyLine32(benchmark::State& state) {
    LineParams params;
    NyLineInit32(&params, sizeof params);
    runLine(state, params);
}

// The record `nyvorn clean` makes for a 300-dpi page: the long-line pass alone, lines longer than
// an inch (300 pixels), at most a millimetre (12 pixels) thick, what touches a rule, pictures and
// beams kept. Directions as the second argument: 0 both, 1 horizontal lines only, 2 vertical.
void BM_NyLine32Nyvorn(benchmark::State& state) {
    LineParams params = nyvorn::cli::LineSettings().record(300, 300);
    params.LongLineDirections = uint8_t(state.range(1));
    runLine(state, params);
}

// A Leptonica image of the page: 32-bit words with the first pixel in the most significant bit.
PIX* toPix(const Page& p) {
    PIX* pix = pixCreate(p.width, p.height, 1);
    auto* data = reinterpret_cast<uint8_t*>(pixGetData(pix));
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(data + std::size_t(y) * wpl * 4, &p.bits[std::size_t(y) * p.stride], p.stride);
    pixEndianByteSwap(pix);
    return pix;
}

std::vector<uint8_t> fromPix(PIX* pix, const Page& p) {
    PIX* copy = pixEndianByteSwapNew(pix);
    auto* data = reinterpret_cast<uint8_t*>(pixGetData(copy));
    const int wpl = pixGetWpl(copy);
    std::vector<uint8_t> bits(p.bits.size());
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&bits[std::size_t(y) * p.stride], data + std::size_t(y) * wpl * 4, p.stride);
    pixDestroy(&copy);
    return bits;
}

// Open-and-subtract, with the stroke repair when `repair`.
PIX* leptonicaRemoval(PIX* page, bool repair) {
    PIX* horizontal = pixOpenCompBrickDwa(nullptr, page, 51, 1);
    PIX* vertical = pixOpenCompBrickDwa(nullptr, page, 1, 51);
    PIX* lines = pixOr(nullptr, horizontal, vertical);
    PIX* clean = pixSubtract(nullptr, page, lines);
    if (repair) {
        PIX* across = pixCloseCompBrickDwa(nullptr, clean, 1, 7); // strokes through horizontal lines
        pixAnd(across, across, horizontal);
        PIX* along = pixCloseCompBrickDwa(nullptr, clean, 7, 1); // strokes through vertical lines
        pixAnd(along, along, vertical);
        pixOr(clean, clean, across);
        pixOr(clean, clean, along);
        pixDestroy(&across);
        pixDestroy(&along);
    }
    pixDestroy(&horizontal);
    pixDestroy(&vertical);
    pixDestroy(&lines);
    return clean;
}

void BM_LeptonicaOpening(benchmark::State& state) {
    const Pages& p = pages(int(state.range(0)));
    const bool repair = state.range(1) != 0;
    PIX* page = toPix(p.page);
    PIX* clean = nullptr;
    for (auto _ : state) {
        pixDestroy(&clean);
        clean = leptonicaRemoval(page, repair);
    }
    rates(state, p.page);
    setQuality(state, p, fromPix(clean, p.page));
    pixDestroy(&clean);
    pixDestroy(&page);
}

BENCHMARK(BM_NyLine32NoPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NyLine32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NyLine32Nyvorn)
    ->ArgNames({"page", "directions"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaOpening)
    ->ArgNames({"page", "repair"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
