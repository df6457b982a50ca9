// bench-libs: Ny1bmp32
// Writing the standard page: NyBmpWrite of the 1-bit page (top row first, so rows go out one by
// one, each cleaned beyond the page's width), NyBmpWriteDIB of the 1-bit page top-down and of the
// 24-bit page bottom-up (written in one piece), each beside a plain fwrite of a file of the same
// size (the floor that any writer has to pay). And reading an RLE8 picture of the page's size with
// NyBmpRead, beside NyBmpRead of the same picture uncompressed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/page_generator.h"
#include "nyvorn/bmp.h"

namespace {

using ny::bench::Page;

const Page& page() {
    static const Page p = ny::bench::makePage();
    return p;
}

std::string tempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("nyvorn-bench-" + name)).string();
}

// The 1- or 24-bit page as file bytes; the pixels start at the file's bfOffBits.
const std::vector<uint8_t>& pageBytes(int bits) {
    static const std::vector<uint8_t> one = ny::bench::bmpFile1(page()),
                                      colour = ny::bench::bmpFile24(page());
    return bits == 24 ? colour : one;
}

uint32_t offBits(const std::vector<uint8_t>& file) {
    return file[10] | file[11] << 8 | file[12] << 16 | uint32_t(file[13]) << 24;
}

void BM_NyBmpWrite(benchmark::State& state) {
    const Page& p = page();
    ImageDescriptor image{};
    image.Width = p.width, image.Height = p.height, image.BytesPerRow = p.stride;
    image.Planes = 1, image.BitsPerPixel = 1, image.Rows = uint32_t(p.height);
    image.Pixels = const_cast<uint8_t*>(p.bits.data());
    image.XResolution = 300 | NY_QUIET, image.YResolution = 300, image.Size = sizeof image;
    const std::string file = tempFile("write-1.bmp");
    BmpWriteParams record{file.c_str(), NY_BMP_MODE_QUIET, 0, sizeof record};
    for (auto _ : state)
        if (NyBmpWrite(&image, &record) != 0) state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

// Arg: 1 (the page top-down, rows reordered) or 24 (bottom-up, one piece).
void BM_NyBmpWriteDIB(benchmark::State& state) {
    const int bits = int(state.range(0));
    const Page& p = page();
    const std::vector<uint8_t>& bytes = pageBytes(bits);
    HeaderBuffer header{};
    std::memcpy(&header, bytes.data() + 14, offBits(bytes) - 14);
    ImageDescriptor image{};
    image.XResolution = NY_QUIET;
    image.Pixels = const_cast<uint8_t*>(bytes.data() + offBits(bytes));
    if (bits == 1) {
        header.Header.biHeight = -p.height;
        image.Pixels = const_cast<uint8_t*>(p.bits.data());
    }
    const std::string file = tempFile("write-dib-" + std::to_string(bits) + ".bmp");
    BmpWriteParams record{file.c_str(), NY_BMP_MODE_QUIET, 0, sizeof record};
    for (auto _ : state)
        if (NyBmpWriteDIB(&image, &record, &header) != 0) state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}

void BM_PlainFwrite(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = pageBytes(int(state.range(0)));
    const std::string file = tempFile("fwrite-" + std::to_string(state.range(0)) + ".bmp");
    for (auto _ : state) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The page as an 8-bit picture (0 paper, 1 ink), bottom-up: RLE8 runs of at most 255 pixels with a
// line end after every row, or the plain rows.
const std::string& eightBitFile(bool rle) {
    static std::string names[2];
    std::string& name = names[rle];
    if (!name.empty()) return name;
    const Page& p = page();
    const uint32_t stride = (uint32_t(p.width) + 3) / 4 * 4;
    std::vector<uint8_t> pixels;
    for (int y = p.height - 1; y >= 0; --y) {
        if (!rle) {
            for (int x = 0; x < p.width; ++x) pixels.push_back(p.ink(x, y));
            pixels.resize(pixels.size() + stride - p.width, 0);
            continue;
        }
        for (int x = 0; x < p.width;) {
            const uint8_t v = p.ink(x, y);
            int n = 1;
            while (x + n < p.width && n < 255 && p.ink(x + n, y) == v) ++n;
            pixels.push_back(uint8_t(n)), pixels.push_back(v);
            x += n;
        }
        pixels.push_back(0), pixels.push_back(0);
    }
    if (rle) pixels.push_back(0), pixels.push_back(1);
    std::vector<uint8_t> file(14 + 40 + 1024, 0);
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size() + pixels.size())), put32(10, uint32_t(file.size()));
    put32(14, 40), put32(18, uint32_t(p.width)), put32(22, uint32_t(p.height));
    file[26] = 1, file[28] = 8;
    put32(30, rle ? 1 : 0), put32(34, uint32_t(pixels.size()));
    std::memset(&file[54], 255, 3); // entry 0 white, entry 1 black
    file.insert(file.end(), pixels.begin(), pixels.end());
    name = tempFile(rle ? "page-rle8.bmp" : "page-8.bmp");
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return name;
}

// Arg: 1 for the RLE8 file, 0 for the uncompressed one.
void BM_NyBmpRead8(benchmark::State& state) {
    const std::string& file = eightBitFile(state.range(0) != 0);
    BmpReadParams record{file.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0, sizeof record};
    for (auto _ : state) {
        ImageDescriptor image;
        if (NyBmpRead(&image, &record) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Pixels);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    }
    const Page& p = page();
    state.SetBytesProcessed(int64_t(state.iterations()) * p.height * ((p.width + 3) / 4 * 4));
    state.counters["file_bytes"] = double(std::filesystem::file_size(file));
}

BENCHMARK(BM_NyBmpWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NyBmpWriteDIB)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFwrite)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NyBmpRead8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
