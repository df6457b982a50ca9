// bench-libs: ny_line ny_runs
// The run-length engine on the standard page: rowToRuns over all rows, runsToRow back, and the
// transpose of the row lists there and back, each beside a plain per-pixel version of the same
// work. Pages: 0 the standard page, 1 a blank page (the fixed cost), 2 a dense page (random
// pixels, 30 % ink: a colour change every few pixels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/page_generator.h"
#include "line/lists.h"
#include "runs/runs.h"

namespace {

using ny::runs::RunWord;

const ny::bench::Page& page(int kind) {
    static ny::bench::Page pages[3];
    ny::bench::Page& p = pages[kind];
    if (p.width == 0) {
        ny::bench::PageOptions options;
        if (kind == 1) options.text = options.grid = false, options.specks = 0;
        p = ny::bench::makePage(options);
        if (kind == 2) {
            std::mt19937 rng(7);
            std::bernoulli_distribution ink(0.3);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    uint8_t& b = p.bits[std::size_t(y) * p.stride + x / 8];
                    const auto mask = uint8_t(0x80 >> x % 8);
                    b = ink(rng) ? b | mask : b & ~mask;
                }
        }
    }
    return p;
}

// All rows as lists, packed one after another as the line removal keeps them.
struct PageLists {
    std::vector<RunWord> words;
    std::vector<std::size_t> starts;
    explicit PageLists(const ny::bench::Page& p) {
        std::vector<RunWord> out(p.width + 8);
        for (int y = 0; y < p.height; ++y) {
            const auto n =
                ny::runs::rowToRuns(&p.bits[std::size_t(y) * p.stride], out.data(), p.width, false, false);
            starts.push_back(words.size());
            words.insert(words.end(), out.begin(), out.begin() + n);
        }
    }
    const RunWord* row(int y) const { return &words[starts[y]]; }
};

void setRates(benchmark::State& state, const ny::bench::Page& p) {
    state.SetItemsProcessed(int64_t(state.iterations()) * p.height); // page rows per second
    state.SetBytesProcessed(int64_t(state.iterations()) * p.height * ((p.width + 7) / 8));
}

template <std::size_t (*Extract)(const uint8_t*, RunWord*, uint32_t, bool, bool)>
void BM_RowToRuns(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    std::vector<RunWord> out(p.width + 8);
    for (auto _ : state) {
        std::size_t words = 0;
        for (int y = 0; y < p.height; ++y)
            words += Extract(&p.bits[std::size_t(y) * p.stride], out.data(), p.width, false, false);
        benchmark::DoNotOptimize(words);
    }
    setRates(state, p);
}

// The plain version: every pixel tested on its own.
void BM_RowToRunsPerPixel(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    std::vector<RunWord> out(p.width + 8);
    for (auto _ : state) {
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* row = &p.bits[std::size_t(y) * p.stride];
            RunWord* o = out.data();
            *o++ = 0;
            bool current = false;
            for (int x = 0; x < p.width; ++x) {
                const bool ink = row[x / 8] >> (7 - x % 8) & 1;
                if (ink != current) *o++ = RunWord(x), current = ink;
            }
            for (int t = 0; t < 4; ++t) *o++ = RunWord(p.width);
            benchmark::DoNotOptimize(o);
        }
    }
    setRates(state, p);
}

template <void (*Render)(uint8_t*, const RunWord*, uint32_t, bool, bool)>
void BM_RunsToRow(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    const PageLists lists(p);
    std::vector<uint8_t> image(p.bits.size());
    for (auto _ : state) {
        for (int y = 0; y < p.height; ++y)
            Render(&image[std::size_t(y) * p.stride], lists.row(y), p.width, false, false);
        benchmark::DoNotOptimize(image.data());
    }
    if (image != p.bits) state.SkipWithError("rendering differs from the page");
    setRates(state, p);
}

// Extraction and rendering of the whole page together, as the line removal does them.
void BM_RowToRunsAndBack(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    std::vector<RunWord> out(p.width + 8);
    std::vector<uint8_t> image(p.bits.size());
    for (auto _ : state) {
        for (int y = 0; y < p.height; ++y) {
            ny::runs::rowToRuns(&p.bits[std::size_t(y) * p.stride], out.data(), p.width, false, false);
            ny::runs::runsToRow(&image[std::size_t(y) * p.stride], out.data(), p.width, false, false);
        }
        benchmark::DoNotOptimize(image.data());
    }
    setRates(state, p);
}

void BM_TransposeThereAndBack(benchmark::State& state) {
    const auto& p = page(int(state.range(0)));
    ny::line::Context cx;
    if (!cx.pool.startPool()) return state.SkipWithError("no pool");
    std::vector<RunWord> scratch(p.width + 8);
    ny::line::ListArray rows{cx.allocArray<ny::line::ListHead>(p.height), uint32_t(p.height),
                             uint32_t(p.width)};
    for (int y = 0; y < p.height; ++y) {
        const auto n =
            ny::runs::rowToRuns(&p.bits[std::size_t(y) * p.stride], scratch.data(), p.width, false, false);
        rows.lists[y] = ny::line::makeFlatList(cx, scratch.data(), uint32_t(n));
    }
    for (auto _ : state) {
        const ny::line::ListArray columns = ny::line::transpose(cx, rows);
        const ny::line::ListArray back = ny::line::transpose(cx, columns);
        benchmark::DoNotOptimize(back.lists);
        ny::line::releaseLists(cx, columns);
        ny::line::releaseLists(cx, back);
    }
    setRates(state, p);
}

// The yardstick of the machine: copying the page's bytes once.
void BM_PageMemcpy(benchmark::State& state) {
    const auto& p = page(0);
    std::vector<uint8_t> copy(p.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), p.bits.data(), p.bits.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    setRates(state, p);
}

BENCHMARK(BM_PageMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowToRuns<ny::runs::rowToRuns>)
    ->Name("BM_RowToRuns")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowToRuns<ny::runs::rowToRunsPlain>)
    ->Name("BM_RowToRunsPlain")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowToRunsPerPixel)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunsToRow<ny::runs::runsToRow>)
    ->Name("BM_RunsToRow")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunsToRow<ny::runs::runsToRowPlain>)
    ->Name("BM_RunsToRowPlain")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowToRunsAndBack)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransposeThereAndBack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
