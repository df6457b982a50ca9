#include "frontend/core/board_file.h"

#include <cstdio>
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

} // namespace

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
    for (uint8_t v : {0, 0, 0, 0, 255, 255, 255, 0}) f.push_back(v);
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
