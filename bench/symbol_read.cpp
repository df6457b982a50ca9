// bench-libs: Ny7r32 Ny5w32
// Reading Code One symbols with Ny7ReadDIB on A4 pages at 300 dpi (2480 x 3508, 1 bit): an empty
// page, a blank page with four version C symbols of 5-pixel modules, and the standard page (text,
// ruled grid, specks, 1.5 degree skew) with the same four symbols painted onto it. The first
// row of each table is the floor: copying the page's bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/page_generator.h"
#include "nyvorn/codeone.h"
#include "nyvorn/symbol_reader.h"

namespace {

struct TestPage {
    int width = 2480, height = 3508, stride = 0;
    std::vector<uint8_t> bits; // a set bit is ink, rows top-down, padded to 32 bits
    HeaderBuffer header{};
    int symbols = 0;
};

// Paints a version C symbol of 5-pixel modules with its top-left corner at (x, y).
void paintSymbol(TestPage& page, int x, int y, int index) {
    const std::string text =
        "BOARD " + std::to_string(100000 + index) + " LOT 7/" + std::to_string(index * 37);
    ImageDescriptor d{};
    d.Width = page.width, d.Height = page.height, d.BytesPerRow = page.stride;
    d.Planes = 1, d.BitsPerPixel = 1, d.Pixels = page.bits.data(), d.Rows = uint32_t(page.height);
    d.XResolution = 1000 | NY_QUIET, d.Size = sizeof d;
    CodeOneWriteParams record;
    NyCodeOneWriteInit(&record, sizeof record);
    record.Data = text.data();
    record.DataLength = uint32_t(text.size());
    record.Version = NY_C1_VERSION_A + 2; // C
    record.ModuleSize = 5;                // at 1000 dpi: 5 pixels
    record.AreaLeft = x, record.AreaTop = y;
    if (NyCodeOneWrite(&d, &record) == 0) ++page.symbols;
}

TestPage makeTestPage(bool text, bool symbols) {
    TestPage page;
    if (text) {
        const ny::bench::Page p = ny::bench::makePage();
        page.stride = p.stride;
        page.bits = p.bits;
    } else {
        page.stride = (page.width + 31) / 32 * 4;
        page.bits.assign(size_t(page.stride) * page.height, 0);
    }
    if (symbols) {
        paintSymbol(page, 300, 400, 1);
        paintSymbol(page, 1900, 420, 2);
        paintSymbol(page, 320, 2900, 3);
        paintSymbol(page, 1880, 2950, 4);
    }
    NyBitmapInfoHeader& h = page.header.Header;
    h.biSize = sizeof h;
    h.biWidth = page.width;
    h.biHeight = -page.height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    page.header.ColourTable[0] = NyRgbQuad{255, 255, 255, 0};
    page.header.ColourTable[1] = NyRgbQuad{0, 0, 0, 0};
    return page;
}

const TestPage& page(int kind) {
    static const TestPage pages[3] = {makeTestPage(false, false), makeTestPage(false, true),
                                      makeTestPage(true, true)};
    return pages[kind];
}

const char* names[3] = {"empty page", "four version C symbols", "standard page with four symbols"};

void BM_Ny7ReadDIB(benchmark::State& state) {
    const TestPage& p = page(int(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    ImageDescriptor d{};
    d.Pixels = const_cast<uint8_t*>(p.bits.data());
    d.Size = sizeof d;
    HeaderBuffer header = p.header;
    for (auto _ : state) {
        SymbolReadParams record{};
        record.Length = sizeof record;
        record.Flags = NY_SYMBOL_READ_BOTH_POLARITIES | NY_SYMBOL_READ_TIME_LIMIT;
        record.Option = 0; // no limit: every run does the whole search
        if (Ny7ReadDIB(&d, &record, &header) != 0 || int(record.SymbolCount) != p.symbols)
            state.SkipWithError("wrong result");
        Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
}

void BM_CopyPage(benchmark::State& state) {
    const TestPage& p = page(0);
    std::vector<uint8_t> copy(p.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), p.bits.data(), p.bits.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
}

BENCHMARK(BM_CopyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ny7ReadDIB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
