#include "frontend/core/board_file.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace kelvaro {
namespace {

void put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& f, uint32_t v) {
    put16(f, v), put16(f, v >> 16);
}

uint32_t get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t get32(const uint8_t* p) {
    return get16(p) | get16(p + 2) << 16;
}

} // namespace

std::string bmpFault(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return {};
    uint8_t head[54] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, in.get());
    if (got < 2 || head[0] != 'B' || head[1] != 'M') return {};
    if (got < 26) return "the file ends inside its header";
    if (std::fseek(in.get(), 0, SEEK_END) != 0) return {};
    const long size = std::ftell(in.get());
    const uint32_t offBits = get32(head + 10), infoSize = get32(head + 14);
    int64_t width, height, bits, compression = 0;
    if (infoSize == 12) {
        width = get16(head + 18), height = int16_t(get16(head + 20)), bits = get16(head + 24);
    } else if (infoSize >= 40 && got == sizeof head) {
        width = int32_t(get32(head + 18)), height = int32_t(get32(head + 22)), bits = get16(head + 28);
        compression = get32(head + 30);
    } else {
        return "its header does not describe a bitmap";
    }
    if (width <= 0 || height == 0 || bits == 0) return "its header does not describe a bitmap";
    if (compression != 0 && compression != 3) return {}; // compressed rows: the loader checks them
    const int64_t rows = height < 0 ? -height : height;
    const int64_t needed = int64_t(offBits) + (bits * width + 31) / 32 * 4 * rows;
    if (needed > size)
        return "the file is cut short: it holds " + std::to_string(size) + " bytes of the " +
               std::to_string(needed) + " its header names";
    return {};
}

bool writeMonochromeBmp(const std::string& path, const Picture& mono) {
    const uint32_t stride = (uint32_t(mono.width) + 31) / 32 * 4;
    const uint32_t imageBytes = stride * uint32_t(mono.height);
    const uint32_t offBits = 14 + 40 + 8;
    std::vector<uint8_t> f;
    f.reserve(offBits + imageBytes);
    f.push_back('B'), f.push_back('M');
    put32(f, offBits + imageBytes), put32(f, 0), put32(f, offBits);
    put32(f, 40), put32(f, uint32_t(mono.width)), put32(f, uint32_t(mono.height)), put16(f, 1), put16(f, 1);
    put32(f, 0), put32(f, imageBytes), put32(f, 0), put32(f, 0), put32(f, 2), put32(f, 2);
    const uint8_t colours[] = {0, 0, 0, 0, 255, 255, 255, 0}; // black, then white
    f.insert(f.end(), std::begin(colours), std::end(colours));
    const std::size_t start = f.size();
    f.resize(start + imageBytes, 0);
    for (int y = 0; y < mono.height; ++y) {
        const uint8_t* in = mono.bytes.data() + std::size_t(y) * mono.stride;
        uint8_t* row = f.data() + start + std::size_t(mono.height - 1 - y) * stride; // bottom-up
        for (int x = 0; x < mono.width; ++x)
            if (in[3 * x]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!out) return false;
    const bool whole = std::fwrite(f.data(), 1, f.size(), out.get()) == f.size();
    return std::fclose(out.release()) == 0 && whole;
}

} // namespace kelvaro
