// Check codewords: every block, read as a polynomial with its first codeword as the highest
// power, must vanish at 2^0 ... 2^(k-1). The field arithmetic here is a plain shift-and-add
// multiplication, independent of the module's tables.
#include <gtest/gtest.h>

#include <random>

#include "codeone_symbol/reed_solomon.h"
#include "codeone_symbol/version_table.h"

using namespace ny::codeone;

namespace {

uint8_t multiply(uint8_t a, uint8_t b) {
    unsigned product = 0, x = a;
    for (; b; b >>= 1, x <<= 1) {
        if (x & 0x100) x ^= 0x12D;
        if (b & 1) product ^= x;
    }
    return uint8_t(product);
}

uint8_t power(uint8_t a, int n) {
    uint8_t r = 1;
    while (n-- > 0) r = multiply(r, a);
    return r;
}

// Block m of a version: its data codewords, then its check codewords.
std::vector<uint8_t> block(const std::vector<uint8_t>& buffer, const VersionInfo& v, int m) {
    std::vector<uint8_t> b;
    for (int i = m; i < v.dataCodewords; i += v.blocks) b.push_back(buffer[size_t(i)]);
    for (int j = 0; j < v.checkPerBlock; ++j) b.push_back(buffer[size_t(v.dataCodewords + m + j * v.blocks)]);
    return b;
}

uint8_t evaluate(const std::vector<uint8_t>& poly, uint8_t x) {
    uint8_t r = 0;
    for (uint8_t c : poly) r = multiply(r, x) ^ c; // Horner, first coefficient highest
    return r;
}

// The remainder of D(x) * x^k divided by (x - 2^0)...(x - 2^(k-1)), by long division; the first
// (size - k) entries of `b` are the data.
std::vector<uint8_t> plainRemainder(const std::vector<uint8_t>& b, int k) {
    std::vector<uint8_t> g{1}; // highest degree first
    for (int i = 0; i < k; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= multiply(g[j], power(2, i));
        }
        g = next;
    }
    std::vector<uint8_t> r(b.begin(), b.end() - k);
    r.resize(b.size(), 0);
    for (size_t i = 0; i + size_t(k) < r.size(); ++i) {
        const uint8_t f = r[i];
        for (size_t j = 0; j < g.size(); ++j) r[i + j] ^= multiply(f, g[j]);
    }
    return {r.end() - k, r.end()};
}

} // namespace

TEST(ReedSolomon, FieldAndGenerator) {
    // 2 generates the whole multiplicative group, and the tables agree with plain arithmetic.
    std::vector<bool> seen(256, false);
    for (int i = 0; i < 255; ++i) {
        const uint8_t v = kField.antilog[size_t(i)];
        EXPECT_EQ(v, power(2, i));
        EXPECT_FALSE(seen[v]);
        seen[v] = true;
    }
    for (int a = 0; a < 256; a += 7)
        for (int b = 0; b < 256; b += 5)
            EXPECT_EQ(kField.multiply(uint8_t(a), uint8_t(b)), multiply(uint8_t(a), uint8_t(b)));

    const uint8_t g10[] = {136, 141, 113, 76, 218, 43, 85, 182, 31, 52};
    EXPECT_TRUE(std::equal(g10, g10 + 10, generatorPolynomial(10)));
    for (int k : {10, 16, 26, 44, 70}) {
        // g(x) = x^k + ... vanishes at each of its roots.
        std::vector<uint8_t> g{1};
        g.insert(g.end(), generatorPolynomial(k), generatorPolynomial(k) + k);
        for (int i = 0; i < k; ++i) EXPECT_EQ(evaluate(g, power(2, i)), 0) << "k " << k << " root " << i;
    }
}

TEST(ReedSolomon, EveryBlockOfEveryVersionVanishesAtTheRoots) {
    std::mt19937 rng(99);
    for (const VersionInfo& v : kVersions) {
        std::vector<uint8_t> buffer(size_t(v.totalCodewords()), 0xEE);
        for (int i = 0; i < v.dataCodewords; ++i) buffer[size_t(i)] = uint8_t(rng());
        addCheckCodewords(buffer.data(), v.code);
        for (int m = 0; m < v.blocks; ++m) {
            const std::vector<uint8_t> b = block(buffer, v, m);
            ASSERT_EQ(int(b.size()), v.dataPerBlock() + v.checkPerBlock);
            for (int i = 0; i < v.checkPerBlock; ++i)
                EXPECT_EQ(evaluate(b, power(2, i)), 0) << v.letter << " block " << m << " root " << i;
        }
    }
}

TEST(ReedSolomon, Examples) {
    // All-zero data give all-zero check codewords.
    std::vector<uint8_t> a(20, 0xAA);
    std::fill(a.begin(), a.begin() + 10, 0);
    addCheckCodewords(a.data(), 3);
    EXPECT_EQ(a, std::vector<uint8_t>(20, 0));

    // Version F: block 0 holds the even data codewords, block 1 the odd ones, and the check
    // codewords of block 1 start at position 371: they are the remainder of its data alone.
    const VersionInfo& f = versionInfo(8);
    std::vector<uint8_t> buffer(size_t(f.totalCodewords()), 0);
    std::mt19937 rng(5);
    for (int i = 0; i < f.dataCodewords; ++i) buffer[size_t(i)] = i % 2 ? uint8_t(rng()) : 0;
    addCheckCodewords(buffer.data(), 8);
    const std::vector<uint8_t> remainder = plainRemainder(block(buffer, f, 1), 70);
    for (int j = 0; j < 70; ++j) {
        EXPECT_EQ(buffer[size_t(370 + 2 * j)], 0) << j; // block 0: all-zero data
        EXPECT_EQ(buffer[size_t(371 + 2 * j)], remainder[size_t(j)]) << j;
    }
}
