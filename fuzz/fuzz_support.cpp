#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace ny::fuzz {

const std::string& inputFile(const uint8_t* data, std::size_t size) {
    static const std::string name = [] {
        std::error_code ec;
        const auto shm = std::filesystem::path("/dev/shm");
        const auto dir = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        return (dir / ("nyvorn-fuzz-" + std::to_string(getpid()) + ".bin")).string();
    }();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f); // an empty input may come with no address
        std::fclose(f);
    }
    return name;
}

} // namespace ny::fuzz
