// Replays the saved inputs of one fuzz target (tests/fuzz-regressions/<target>/) through the
// target's entry point in the ordinary suite, so a fixed finding stays fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// One suite per target (FuzzRegressions_<target>), so that each target's replay has its own name.
TEST(FUZZ_SUITE, SavedInputsRunCleanly) {
    const std::filesystem::path dir = std::filesystem::path(NYVORN_SOURCE_DIR) / "tests/fuzz-regressions" / FUZZ_TARGET;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        const auto bytes = ny::test::readAll(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}
