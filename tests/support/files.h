// Files for tests: a temporary folder, whole-file reads and writes, BMP files built byte by byte,
// the public fixtures folder, and platform hooks that keep report boxes out of a test run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ny::test {

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  private:
    std::filesystem::path dir_;
};

std::vector<uint8_t> readAll(const std::filesystem::path& file);
void writeAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Little-endian byte builder for hand-made files.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(uint32_t v);
    Bytes& u16(uint32_t v);
    Bytes& u32(uint32_t v);
    Bytes& raw(const std::vector<uint8_t>& v);
    Bytes& fill(std::size_t n, uint8_t v = 0);
};

// The public fixtures folder (NYVORN_FIXTURES), or an empty path when it is absent.
std::filesystem::path fixturesDir();

// Records every message box through the platform's message handler. On Linux the box is never
// shown; on Windows the real box is shown and answered at once (tests/support/win32_platform.cpp).
// A box with no title records the default caption "Error", as the system shows it.
struct BoxRecorder {
    struct Box {
        std::string text, title;
        uint32_t style;
    };
    std::vector<Box> boxes;
    BoxRecorder();
    ~BoxRecorder();
};

} // namespace ny::test
