// bench-libs: NyLine32
// NyLine32 on the standard page: with Passes 0 (the fixed cost: every row to runs and back, the
// pool, the entry), on the standard, a blank and a ruled page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/page_generator.h"
#include "nyvorn/line.h"

namespace {

const ny::bench::Page& page(int kind) {
    static ny::bench::Page pages[2];
    ny::bench::Page& p = pages[kind];
    if (p.width == 0) {
        ny::bench::PageOptions options;
        if (kind == 1) options.text = options.grid = false, options.specks = 0;
        p = ny::bench::makePage(options);
    }
    return p;
}

ImageDescriptor describe(std::vector<uint8_t>& bits, const ny::bench::Page& p) {
    ImageDescriptor d{};
    d.Width = p.width;
    d.Height = p.height;
    d.BytesPerRow = p.stride;
    d.Planes = 1;
    d.BitsPerPixel = 1;
    d.Pixels = bits.data();
    d.Rows = uint32_t(p.height);
    d.XResolution = 300 | NY_QUIET;
    d.Size = sizeof d;
    d.PaperIsOne = 0;
    return d;
}

// Passes 0 leaves the page as it is, so the same buffer serves every iteration.
void BM_NyLine32NoPass(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    std::vector<uint8_t> bits = p.bits;
    LineParams params;
    NyLineInit32(&params, sizeof params);
    params.Passes = 0;
    const ImageDescriptor d = describe(bits, p);
    for (auto _ : state)
        if (NyLine32(&d, &params) != 0) state.SkipWithError("NyLine32 failed");
    if (bits != p.bits) state.SkipWithError("the page changed");
    state.SetItemsProcessed(int64_t(state.iterations()) * p.height);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
}

BENCHMARK(BM_NyLine32NoPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
