// bench-libs: Ny1bmp32
// Reading the standard page from a BMP file with NyBmpRead, beside a plain fread of the same
// bytes into a buffer of the same size (the floor that any reader has to pay).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/page_generator.h"
#include "nyvorn/bmp.h"

namespace {

// Makes the page file for a depth on the first call and hands back the same name afterwards: 24
// uses slot 1, another depth slot 0. Both benchmarks call this before their timed loop, so making
// the page is not measured.
const std::string& pageFile(int bits) {
    static std::string files[2];
    std::string& name = files[bits == 24];
    if (name.empty()) {
        const ny::bench::Page page = ny::bench::makePage();
        const auto bytes = bits == 24 ? ny::bench::bmpFile24(page) : ny::bench::bmpFile1(page);
        name =
            (std::filesystem::temp_directory_path() / ("nyvorn-bench-page-" + std::to_string(bits) + ".bmp"))
                .string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its name is returned.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return name;
}

void BM_NyBmpRead(benchmark::State& state) {
    const std::string& file = pageFile(int(state.range(0)));
    BmpReadParams record;
    NyBmpReadInit(&record, sizeof record);
    record.FileName = file.c_str();
    record.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    // The release is inside the loop too, so the time covers the reader's memory as well as its
    // reading, and the passes do not pile up pages.
    for (auto _ : state) {
        ImageDescriptor image;
        if (NyBmpRead(&image, &record) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Pixels);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

void BM_PlainFread(benchmark::State& state) {
    const std::string& file = pageFile(int(state.range(0)));
    const auto size = std::filesystem::file_size(file);
    for (auto _ : state) {
        // Allocated and zeroed anew in each pass, so the floor includes the cost of fresh memory
        // and not only of the copy.
        std::vector<uint8_t> buffer(size);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, size, f));
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

BENCHMARK(BM_NyBmpRead)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFread)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
