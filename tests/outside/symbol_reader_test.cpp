#include <gtest/gtest.h>

#include <random>

#include "tests/outside/symbols.h"

using namespace ny::test;

TEST(Smoke, Upright) {
    for (uint32_t version = 3; version <= 10; ++version) {
        std::vector<uint8_t> msg = {'H', 'E', 'L', 'L', 'O', ' ', '1', '2', '3'};
        WrittenSymbol w = writeSymbol(msg, version, 0, 0, 5);
        ASSERT_EQ(w.status, 0u);
        BitImage page(w.image.width + 100, w.image.height + 100);
        placeSymbol(page, w.image, page.width / 2.0, page.height / 2.0, 0, 1);
        ReadOutcome r = readPage(page, 0);
        ASSERT_EQ(r.status, 0u);
        ASSERT_EQ(r.entries.size(), 1u) << version;
        EXPECT_EQ(show(r.entries[0].data), show(msg));
        EXPECT_EQ(r.entries[0].header.Version, version);
    }
}
