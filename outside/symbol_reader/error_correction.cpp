// Reed-Solomon decoding over the writer's field (GF(256) on x^8 + x^5 + x^3 + x^2 + 1, generator
// element 2), whose generator polynomial has the roots 2^0 ... 2^(k-1).
//
// A received block R(x) (first codeword the highest power) gives the syndromes S_j = R(2^j),
// j = 0..k-1; all zero means no error. Otherwise Berlekamp-Massey finds the shortest error
// locator L(x) = prod (1 - X_i x) that generates the syndrome sequence; more than k/2 errors, or a
// locator whose roots (found by trying every position, Chien's search) are fewer than its degree,
// means the block cannot be corrected. Forney's formula then gives each error value from the
// evaluator W(x) = S(x) L(x) mod x^k: e_i = X_i W(1/X_i) / L'(1/X_i) (the first root being 2^0).
// The corrected block is checked once more: its syndromes must all be zero.
#include "outside/symbol_reader/error_correction.h"

#include <algorithm>
#include <cstring>

#include "codeone_symbol/reed_solomon.h"
#include "codeone_symbol/version_table.h"

namespace ny::symbol_reader {
namespace {

constexpr int MaxCheck = 70;
const codeone::GaloisField& gf = codeone::kField;

uint8_t mul(uint8_t a, uint8_t b) {
    return gf.multiply(a, b);
}

uint8_t divide(uint8_t a, uint8_t b) { // b != 0
    if (a == 0) return 0;
    return gf.antilog[(gf.log[a] + 255 - gf.log[b]) % 255];
}

uint8_t power(int e) {
    return gf.antilog[((e % 255) + 255) % 255];
}

// Horner's rule: the block as a polynomial evaluated at x.
uint8_t evaluateBlock(const uint8_t* block, int n, uint8_t x) {
    uint8_t v = 0;
    for (int i = 0; i < n; ++i) v = static_cast<uint8_t>(mul(v, x) ^ block[i]);
    return v;
}

// A polynomial with coefficient i of x^i evaluated at x.
uint8_t evaluate(const uint8_t* poly, int degree, uint8_t x) {
    uint8_t v = 0;
    for (int i = degree; i >= 0; --i) v = static_cast<uint8_t>(mul(v, x) ^ poly[i]);
    return v;
}

bool syndromes(const uint8_t* block, int n, int k, uint8_t* s) {
    bool any = false;
    for (int j = 0; j < k; ++j) {
        s[j] = evaluateBlock(block, n, power(j));
        any = any || s[j] != 0;
    }
    return any;
}

} // namespace

int correctBlock(uint8_t* block, int n, int k) {
    uint8_t s[MaxCheck];
    if (!syndromes(block, n, k, s)) return 0;

    // Berlekamp-Massey.
    uint8_t locator[MaxCheck + 1] = {1}, previous[MaxCheck + 1] = {1}, saved[MaxCheck + 1];
    int degree = 0, shift = 1;
    uint8_t lastDiscrepancy = 1;
    for (int r = 0; r < k; ++r) {
        uint8_t d = s[r];
        for (int i = 1; i <= degree; ++i) d ^= mul(locator[i], s[r - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const uint8_t factor = divide(d, lastDiscrepancy);
        if (2 * degree <= r) {
            std::memcpy(saved, locator, sizeof locator);
            for (int i = 0; i + shift <= k; ++i) locator[i + shift] ^= mul(factor, previous[i]);
            degree = r + 1 - degree;
            std::memcpy(previous, saved, sizeof saved);
            lastDiscrepancy = d;
            shift = 1;
        } else {
            for (int i = 0; i + shift <= k; ++i) locator[i + shift] ^= mul(factor, previous[i]);
            ++shift;
        }
    }
    if (degree == 0 || 2 * degree > k) return -1;

    // Chien's search: codeword p stands for the power n - 1 - p.
    int where[MaxCheck / 2];
    int found = 0;
    for (int p = 0; p < n && found <= degree; ++p) {
        const int e = n - 1 - p;
        if (evaluate(locator, degree, power(-e)) == 0) {
            if (found == degree) return -1;
            where[found++] = p;
        }
    }
    if (found != degree) return -1;

    // Forney: the evaluator, then each error value.
    uint8_t evaluator[MaxCheck] = {};
    for (int i = 0; i < k; ++i)
        for (int j = 0; j <= std::min(i, degree); ++j) evaluator[i] ^= mul(s[i - j], locator[j]);
    uint8_t corrected[255];
    std::memcpy(corrected, block, size_t(n));
    for (int i = 0; i < found; ++i) {
        const int e = n - 1 - where[i];
        const uint8_t x = power(e), inverse = power(-e);
        uint8_t slope = 0; // L'(1/X): the odd terms of L, one power lower
        for (int j = 1; j <= degree; j += 2) slope ^= mul(locator[j], power(-e * (j - 1)));
        if (slope == 0) return -1;
        corrected[where[i]] ^= mul(x, divide(evaluate(evaluator, k - 1, inverse), slope));
    }
    if (syndromes(corrected, n, k, s)) return -1;
    std::memcpy(block, corrected, size_t(n));
    return found;
}

int correctCodewords(uint8_t* codewords, int version) {
    const codeone::VersionInfo& v = codeone::versionInfo(version);
    const int b = v.blocks, k = v.checkPerBlock, d = v.dataPerBlock(), n = d + k;
    const int dataTotal = v.dataCodewords;
    int total = 0;
    uint8_t block[255];
    for (int m = 0; m < b; ++m) {
        for (int i = 0; i < d; ++i) block[i] = codewords[m + i * b];
        for (int j = 0; j < k; ++j) block[d + j] = codewords[dataTotal + m + j * b];
        const int fixed = correctBlock(block, n, k);
        if (fixed < 0) return -1;
        total += fixed;
        for (int i = 0; i < d; ++i) codewords[m + i * b] = block[i];
        for (int j = 0; j < k; ++j) codewords[dataTotal + m + j * b] = block[d + j];
    }
    return total;
}

} // namespace ny::symbol_reader
