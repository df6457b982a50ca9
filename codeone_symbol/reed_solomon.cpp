// Check codewords: for each interleaved block, the remainder of D(x) * x^k divided by the
// generator g(x), the block's first data codeword being the highest power. The division runs
// as a shift register of k codewords: each data codeword, added to the register's first cell,
// gives the factor by which g is added to the register shifted by one. The products of g with
// every factor are tables made at compile time, so a step is k XORs of a table row.
#include "codeone_symbol/reed_solomon.h"

#include "codeone_symbol/version_table.h"

#include <algorithm>
#include <cstring>

namespace ny::codeone {
namespace {

template <int K>
struct Generator {
    std::array<uint8_t, K> coefficients{}; // highest degree first, leading 1 left out

    constexpr Generator() {
        // Multiply out the factors (x + 2^i), keeping all K + 1 coefficients, lowest first.
        std::array<uint8_t, K + 1> g{};
        g[0] = 1;
        for (int i = 0; i < K; ++i) {
            const uint8_t root = kField.antilog[size_t(i)];
            for (int j = i + 1; j > 0; --j)
                g[size_t(j)] = uint8_t(g[size_t(j - 1)] ^ kField.multiply(g[size_t(j)], root));
            g[0] = kField.multiply(g[0], root);
        }
        for (int j = 0; j < K; ++j) coefficients[size_t(j)] = g[size_t(K - 1 - j)];
    }
};

constexpr Generator<10> kGenerator10{};
constexpr Generator<16> kGenerator16{};
constexpr Generator<26> kGenerator26{};
constexpr Generator<44> kGenerator44{};
constexpr Generator<70> kGenerator70{};

// f * g[j] for every factor f and coefficient j, row by row: one step of the division adds a
// whole row.
template <int K>
struct Products {
    std::array<uint8_t, 256 * K> table{};
    constexpr explicit Products(const Generator<K>& g) {
        for (int f = 0; f < 256; ++f)
            for (int j = 0; j < K; ++j)
                table[size_t(f * K + j)] = kField.multiply(uint8_t(f), g.coefficients[size_t(j)]);
    }
};

constexpr Products<10> kProducts10{kGenerator10};
constexpr Products<16> kProducts16{kGenerator16};
constexpr Products<26> kProducts26{kGenerator26};
constexpr Products<44> kProducts44{kGenerator44};
constexpr Products<70> kProducts70{kGenerator70};

const uint8_t* productTable(int k) {
    switch (k) {
    case 10:
        return kProducts10.table.data();
    case 16:
        return kProducts16.table.data();
    case 26:
        return kProducts26.table.data();
    case 44:
        return kProducts44.table.data();
    default:
        return kProducts70.table.data();
    }
}

// r[0 .. n) ^= s[0 .. n), eight bytes at a time.
void xorInto(uint8_t* r, const uint8_t* s, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t a, b;
        std::memcpy(&a, r + j, 8);
        std::memcpy(&b, s + j, 8);
        a ^= b;
        std::memcpy(r + j, &a, 8);
    }
    for (; j < n; ++j) r[j] ^= s[j];
}

} // namespace

const uint8_t* generatorPolynomial(int k) {
    switch (k) {
    case 10:
        return kGenerator10.coefficients.data();
    case 16:
        return kGenerator16.coefficients.data();
    case 26:
        return kGenerator26.coefficients.data();
    case 44:
        return kGenerator44.coefficients.data();
    case 70:
        return kGenerator70.coefficients.data();
    default:
        return nullptr;
    }
}

void addCheckCodewords(uint8_t* buffer, int version) {
    const VersionInfo& v = versionInfo(version);
    const int b = v.blocks, k = v.checkPerBlock, d = v.dataCodewords;
    const uint8_t* products = productTable(k);
    uint8_t* check = buffer + d;
    std::fill(check, check + v.checkCodewords, uint8_t(0));
    // The register slides along a zeroed window: at step t it is window[t .. t + k - 1], and the
    // next one is the cells after it with the factor's products added, a plain run of XORs.
    uint8_t window[185 + 70 + 1];
    for (int m = 0; m < b; ++m) {
        const int n = (d - m + b - 1) / b; // data codewords of block m
        std::fill(window, window + n + k + 1, uint8_t(0));
        for (int t = 0; t < n; ++t) {
            const uint8_t f = buffer[m + t * b] ^ window[t];
            const uint8_t* row = products + size_t(f) * size_t(k);
            xorInto(window + t + 1, row, k);
        }
        for (int j = 0; j < k; ++j) check[m + j * b] = window[n + j];
    }
}

} // namespace ny::codeone
