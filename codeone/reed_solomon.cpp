// Check codewords: for each interleaved block, the remainder of D(x) * x^k divided by the
// generator g(x), the block's first data codeword being the highest power. The division runs
// as a shift register of k codewords: each data codeword, added to the register's first cell,
// gives the factor by which g is added to the register shifted by one.
#include "reed_solomon.h"

#include "version_table.h"

#include <algorithm>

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
    const uint8_t* g = generatorPolynomial(k);
    uint8_t* check = buffer + d;
    std::fill(check, check + v.checkCodewords, uint8_t(0));
    uint8_t r[70];
    for (int m = 0; m < b; ++m) {
        std::fill(r, r + k, uint8_t(0));
        for (int i = m; i < d; i += b) {
            const uint8_t f = buffer[i] ^ r[0];
            for (int j = 0; j < k - 1; ++j) r[j] = r[j + 1] ^ kField.multiply(f, g[j]);
            r[k - 1] = kField.multiply(f, g[k - 1]);
        }
        for (int j = 0; j < k; ++j) check[m + j * b] = r[j];
    }
}

} // namespace ny::codeone
