// Reed-Solomon decoding against the writer's encoder: every version's interleaved blocks, random
// errors up to each block's capacity corrected and counted, one more refused without a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codeone_symbol/reed_solomon.h"
#include "codeone_symbol/version_table.h"
#include "outside/symbol_reader/error_correction.h"

using namespace ny;

namespace {

std::vector<uint8_t> randomSymbol(std::mt19937& rng, const codeone::VersionInfo& v) {
    std::vector<uint8_t> cw(size_t(v.totalCodewords()));
    for (int i = 0; i < v.dataCodewords; ++i) cw[size_t(i)] = uint8_t(rng());
    codeone::addCheckCodewords(cw.data(), v.code);
    return cw;
}

// The codeword positions of block m, data then check codewords.
std::vector<int> blockPositions(const codeone::VersionInfo& v, int m) {
    std::vector<int> at;
    for (int i = 0; i < v.dataPerBlock(); ++i) at.push_back(m + i * v.blocks);
    for (int j = 0; j < v.checkPerBlock; ++j) at.push_back(v.dataCodewords + m + j * v.blocks);
    return at;
}

// Changes `count` random codewords of block m to other values.
void corrupt(std::mt19937& rng, std::vector<uint8_t>& cw, const codeone::VersionInfo& v, int m, int count) {
    std::vector<int> at = blockPositions(v, m);
    std::shuffle(at.begin(), at.end(), rng);
    for (int e = 0; e < count; ++e) cw[size_t(at[size_t(e)])] ^= uint8_t(1 + rng() % 255);
}

} // namespace

TEST(ErrorCorrection, CorrectsUpToCapacityInEveryBlock) {
    std::mt19937 rng(1234);
    for (const codeone::VersionInfo& v : codeone::kVersions) {
        for (int trial = 0; trial < 20; ++trial) {
            const std::vector<uint8_t> clean = randomSymbol(rng, v);
            std::vector<uint8_t> cw = clean;
            EXPECT_EQ(symbol_reader::correctCodewords(cw.data(), v.code), 0) << v.letter;
            int expected = 0;
            for (int m = 0; m < v.blocks; ++m) {
                // From one error up to the capacity, more often near the capacity.
                const int errors = trial < 5 ? 1 + trial : std::max(1, v.checkPerBlock / 2 - int(rng() % 3));
                corrupt(rng, cw, v, m, errors);
                expected += errors;
            }
            EXPECT_EQ(symbol_reader::correctCodewords(cw.data(), v.code), expected)
                << v.letter << " trial " << trial;
            EXPECT_EQ(cw, clean) << v.letter << " trial " << trial;
        }
    }
}

TEST(ErrorCorrection, RefusesOneErrorBeyondCapacityAndLeavesTheCodewords) {
    std::mt19937 rng(99);
    for (const codeone::VersionInfo& v : codeone::kVersions) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> cw = randomSymbol(rng, v);
            const int m = int(rng() % unsigned(v.blocks));
            corrupt(rng, cw, v, m, v.checkPerBlock / 2 + 1);
            const std::vector<uint8_t> damaged = cw;
            EXPECT_EQ(symbol_reader::correctCodewords(cw.data(), v.code), -1)
                << v.letter << " trial " << trial;
            EXPECT_EQ(cw, damaged) << v.letter;
        }
    }
}

TEST(ErrorCorrection, ErrorsInCheckCodewordsOnly) {
    // Version A's block with its first and last codewords changed: positions at both ends of the
    // locator's range.
    std::mt19937 rng(5);
    const codeone::VersionInfo& a = codeone::versionInfo(3);
    const std::vector<uint8_t> clean = randomSymbol(rng, a);
    std::vector<uint8_t> cw = clean;
    cw[0] ^= 0x01;
    cw[19] ^= 0xFF;
    EXPECT_EQ(symbol_reader::correctCodewords(cw.data(), 3), 2);
    EXPECT_EQ(cw, clean);
}
