// bench-libs: NyDspk32 lept
// The speck filter on the standard page in every mode, on a blank page (the cost of the paper
// alone), and beside it the nearest equivalent of the Leptonica library: removing the
// 8-connected components smaller than 3 x 3 with pixSelectBySize. The component filter runs with
// the same size (at most 2 x 2 pixels: BM_DespeckleComponents/2) and with 3 and 6 pixels, with
// Leptonica's selection at the same sizes beside it; /x/1 also fills holes, /x/2 removes only specks that
// stand alone. Each despeckle iteration starts from a fresh copy of the page (the filter works in place); the
// copy is timed too, and on its own as BM_PageCopy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <leptonica/allheaders.h>

#include "bench/page_generator.h"
#include "cli/despeckle_settings.h"
#include "nyvorn/despeckle.h"

namespace {

const ny::bench::Page& standardPage() {
    static const ny::bench::Page page = ny::bench::makePage();
    return page;
}

const ny::bench::Page& blankPage() {
    static const ny::bench::Page page = [] {
        ny::bench::PageOptions o;
        o.text = false, o.grid = false, o.specks = 0;
        return ny::bench::makePage(o);
    }();
    return page;
}

void runRecord(benchmark::State& state, const ny::bench::Page& page, const DespeckleParams& record) {
    std::vector<uint8_t> pixels(page.bits.size());
    ImageDescriptor d = ny::bench::describePage(page, pixels.data());
    for (auto _ : state) {
        std::memcpy(pixels.data(), page.bits.data(), pixels.size());
        if (NyDspk32(&d, &record) != 0) state.SkipWithError("despeckle failed");
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void runDespeckle(benchmark::State& state, const ny::bench::Page& page) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = 1;
    record.SpeckMode = uint8_t(state.range(0));
    runRecord(state, page, record);
}

// range(0): the size in pixels; range(1): 1 to fill holes too, 2 to remove only specks that stand
// alone (nyvorn's components mode).
void BM_DespeckleComponents(benchmark::State& state) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = 1;
    record.Units = NY_DSPK_PIXELS;
    record.Components = uint8_t(NY_DSPK_REMOVE_COMPONENTS | (state.range(1) == 1 ? NY_DSPK_FILL_HOLES : 0) |
                                (state.range(1) == 2 ? NY_DSPK_ALONE : 0));
    record.SpeckSize = uint16_t(state.range(0));
    runRecord(state, standardPage(), record);
}

// The record `nyvorn clean` makes for a 300-dpi page: marks up to 0.25 mm (3 pixels) with no other
// ink within 1.5 mm.
void BM_DespeckleNyvorn(benchmark::State& state) {
    runRecord(state, standardPage(),
              nyvorn::cli::despeckleRecord(nyvorn::cli::DespeckleSettings{}, true, false, 300, 300));
}

void BM_PageCopy(benchmark::State& state) {
    const ny::bench::Page& page = standardPage();
    std::vector<uint8_t> pixels(page.bits.size());
    for (auto _ : state) {
        std::memcpy(pixels.data(), page.bits.data(), pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_Despeckle(benchmark::State& state) {
    runDespeckle(state, standardPage());
}
void BM_DespeckleBlankPage(benchmark::State& state) {
    runDespeckle(state, blankPage());
}

// The page as a Leptonica image: 32-bit words whose most significant bit is the leftmost pixel.
PIX* leptonicaPage(const ny::bench::Page& page) {
    PIX* pix = pixCreate(page.width, page.height, 1);
    l_uint32* data = pixGetData(pix);
    const std::size_t words = page.bits.size() / 4;
    for (std::size_t i = 0; i < words; ++i) {
        const uint8_t* b = page.bits.data() + 4 * i;
        data[i] = l_uint32(b[0]) << 24 | l_uint32(b[1]) << 16 | l_uint32(b[2]) << 8 | b[3];
    }
    return pix;
}

void BM_LeptonicaSelectBySize(benchmark::State& state) {
    PIX* page = leptonicaPage(state.range(0) ? standardPage() : blankPage());
    for (auto _ : state) {
        PIX* kept = pixSelectBySize(page, 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr);
        if (!kept) state.SkipWithError("pixSelectBySize failed");
        benchmark::DoNotOptimize(kept);
        pixDestroy(&kept);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(standardPage().bits.size()));
    pixDestroy(&page);
}

// range(0): the size in pixels that is removed (at most range(0) x range(0)), as ours.
void BM_LeptonicaSelectBySizeComponents(benchmark::State& state) {
    PIX* page = leptonicaPage(standardPage());
    const int keep = int(state.range(0)) + 1;
    for (auto _ : state) {
        PIX* kept = pixSelectBySize(page, keep, keep, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr);
        if (!kept) state.SkipWithError("pixSelectBySize failed");
        benchmark::DoNotOptimize(kept);
        pixDestroy(&kept);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(standardPage().bits.size()));
    pixDestroy(&page);
}

BENCHMARK(BM_PageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Despeckle)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DespeckleBlankPage)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaSelectBySize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DespeckleNyvorn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DespeckleComponents)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({3, 2})
    ->Args({3, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaSelectBySizeComponents)->Arg(2)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
