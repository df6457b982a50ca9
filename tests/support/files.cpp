/*
 * Temporary folders, raw file access, a byte builder and a message box recorder give tests their
 * surroundings. TempDir and BoxRecorder work by scope: the constructor creates the folder or
 * installs the handler, and the destructor undoes it.
 */
#include "tests/support/files.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "nyvorn/platform.h"

namespace ny::test {

// The name joins the running test, a random number and a counter, so several folders in one test
// stay apart.
TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "nyvorn-test-";
    if (info) name += std::string(info->test_suite_name()) + "-" + info->name();
    // A random part keeps apart the folders of test programs that run at the same time (two
    // builds of the same suite on one machine).
    name += '-';
    name += std::to_string(std::random_device{}() & 0xFFFFFF);
    name += '-';
    name += std::to_string(counter++);
    // Parameterised tests have slashes in their names; replacing them keeps the folder a single
    // level deep.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor, which would
    // end the program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<uint8_t> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes& Bytes::u8(uint32_t v) {
    data.push_back(uint8_t(v));
    return *this;
}
// The low byte goes first: 0x1234 appends 34 12, and u32 builds on the same order.
Bytes& Bytes::u16(uint32_t v) {
    return u8(v).u8(v >> 8);
}
Bytes& Bytes::u32(uint32_t v) {
    return u16(v).u16(v >> 16);
}
Bytes& Bytes::raw(const std::vector<uint8_t>& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
}
Bytes& Bytes::fill(std::size_t n, uint8_t v) {
    data.insert(data.end(), n, v);
    return *this;
}

std::filesystem::path fixturesDir() {
    const char* env = std::getenv("NYVORN_FIXTURES");
    // An empty variable counts as unset and falls back to the folder beside the source tree.
    std::filesystem::path dir = env && *env ? env : NYVORN_SOURCE_DIR "/../shared/fixtures";
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

namespace {
int NY_CALL recordBox(void* context, void*, const char* text, const char* title, uint32_t style) {
    static_cast<BoxRecorder*>(context)->boxes.push_back({text, title ? title : "Error", style});
    return 1;
}
} // namespace

// The handler holds this object's address, so the recorder must stay in place while installed.
// Destruction clears the handler instead of restoring an earlier one, so use one recorder at a
// time.
BoxRecorder::BoxRecorder() {
    NyPlatformSetMessageHandler(recordBox, this);
}
BoxRecorder::~BoxRecorder() {
    NyPlatformSetMessageHandler(nullptr, nullptr);
}

} // namespace ny::test
