// bench-libs: nyvorn_cli
// Group 4 coding of the standard page: the tool's coder, which walks each row's changing elements,
// beside libtiff's coder writing the same page into a TIFF file held in memory (the coder the tool
// used before; its strip holds the same bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tiffio.h>
#include <vector>

#include "bench/page_generator.h"
#include "cli/page_files.h"

namespace {

const nyvorn::cli::Page& page() {
    static const nyvorn::cli::Page p = [] {
        const ny::bench::Page g = ny::bench::makePage();
        nyvorn::cli::Page c;
        c.allocate(g.width, g.height, 1);
        c.pixels = g.bits;
        return c;
    }();
    return p;
}

struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
};

tmsize_t memRead(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    const uint64_t n =
        m->at >= m->bytes.size() ? 0 : std::min<uint64_t>(uint64_t(size), m->bytes.size() - m->at);
    std::memcpy(data, m->bytes.data() + m->at, n);
    m->at += n;
    return tmsize_t(n);
}
tmsize_t memWrite(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    if (m->at + uint64_t(size) > m->bytes.size()) m->bytes.resize(m->at + uint64_t(size));
    std::memcpy(m->bytes.data() + m->at, data, std::size_t(size));
    m->at += uint64_t(size);
    return size;
}
toff_t memSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : m->bytes.size() + offset;
    return m->at;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

void BM_Group4Coder(benchmark::State& state) {
    std::vector<uint8_t> data;
    for (auto _ : state) {
        nyvorn::cli::group4Data(page(), data);
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["bytes"] = double(data.size());
}
BENCHMARK(BM_Group4Coder)->Unit(benchmark::kMillisecond);

void BM_Group4Libtiff(benchmark::State& state) {
    const nyvorn::cli::Page& p = page();
    std::size_t size = 0;
    for (auto _ : state) {
        MemoryFile file;
        TIFF* tif = TIFFClientOpen("page", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                   memUnmap);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
        for (int y = 0; y < p.height; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(p.row(y)), uint32_t(y), 0);
        TIFFClose(tif);
        size = file.bytes.size();
        benchmark::DoNotOptimize(file.bytes.data());
    }
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_Group4Libtiff)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
