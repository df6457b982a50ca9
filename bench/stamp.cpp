// bench-libs: NyStmp32
// Stamping "Page  00000042" at 12 pt (a 50-pixel cell at 300 dpi) into the standard page: with
// NyStamp32 into the 1-bit page and with NyStampDIB32 into the 24-bit page, each call choosing its
// font, measuring and rendering afresh. Beside them the platform's font set-up and measuring alone,
// the floor of every call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/page_generator.h"
#include "nyvorn/stamp.h"
#include "platform/platform.h"

namespace {

StampParams pageStamp() {
    StampParams record;
    NyStampInit32(&record, sizeof record);
    record.Flags = NY_STAMP_DRAW | NY_STAMP_MEASURE;
    record.TextMode = NY_STAMP_MODE_TEXT_AND_COUNTER;
    std::strcpy(record.Text, "Page");
    record.Counter = 42;
    record.FontSize = 167; // 12 pt in thousandths of an inch
    record.TextLeft = 1900, record.TextTop = 120;
    return record;
}

void BM_NyStamp32_1bit(benchmark::State& state) {
    ny::bench::Page page = ny::bench::makePage();
    ImageDescriptor d{};
    d.Width = page.width, d.Height = page.height, d.BytesPerRow = page.stride, d.Planes = 1,
    d.BitsPerPixel = 1;
    d.Pixels = page.bits.data(), d.Rows = uint32_t(page.height), d.XResolution = 300 | NY_QUIET;
    d.Size = sizeof d;
    StampParams record = pageStamp();
    for (auto _ : state) {
        if (NyStamp32(&d, &record) != 0) state.SkipWithError("stamp failed");
        benchmark::DoNotOptimize(page.bits.data());
    }
    state.counters["width"] = record.TextWidth;
    state.counters["height"] = record.TextHeight;
}

void BM_NyStampDIB32_24bit(benchmark::State& state) {
    std::vector<uint8_t> file = ny::bench::bmpFile24(ny::bench::makePage());
    uint32_t offBits;
    std::memcpy(&offBits, file.data() + 10, 4);
    const auto* header = reinterpret_cast<const NyBitmapInfoHeader*>(file.data() + 14);
    ImageDescriptor d{};
    d.Pixels = file.data() + offBits, d.XResolution = 300 | NY_QUIET;
    StampParams record = pageStamp();
    record.Flags |= NY_STAMP_USE_COLORS;
    record.TextColor = 0x000000C0, record.BackColor = 0x00F0F0F0;
    for (auto _ : state) {
        if (NyStampDIB32(&d, &record, header) != 0) state.SkipWithError("stamp failed");
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["width"] = record.TextWidth;
    state.counters["height"] = record.TextHeight;
}

void BM_FontSetUpAndMeasure(benchmark::State& state) {
    ny::platform::FontDescription f{};
    ny::platform::systemFontDescription(&f);
    f.height = 50, f.width = 0, f.weight = 400;
    std::strcpy(f.faceName, "Arial");
    for (auto _ : state) {
        ny::platform::FontHandle font = ny::platform::fontCreate(f);
        ny::platform::TextExtent extent{};
        ny::platform::textExtent(font, "Page  00000042", 14, &extent);
        benchmark::DoNotOptimize(extent);
        ny::platform::fontDelete(font);
    }
}

BENCHMARK(BM_NyStamp32_1bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NyStampDIB32_24bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontSetUpAndMeasure)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
