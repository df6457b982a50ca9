// Reed-Solomon check codewords of Code One symbols, over GF(256) with the field polynomial
// x^8 + x^5 + x^3 + x^2 + 1 (0x12D) and generator element 2.
#ifndef NY_CODEONE_REED_SOLOMON_H
#define NY_CODEONE_REED_SOLOMON_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace ny::codeone {

// Log and antilog tables of the field; built at compile time, so every call shares them
// without any state of its own.
struct GaloisField {
    std::array<uint8_t, 256> antilog{}; // antilog[i] = 2^i, i = 0..254 (antilog[255] = 1)
    std::array<uint8_t, 256> log{};     // log[2^i] = i; log[0] unused

    constexpr GaloisField() {
        unsigned v = 1;
        for (int i = 0; i < 255; ++i) {
            antilog[size_t(i)] = uint8_t(v);
            log[v] = uint8_t(i);
            v <<= 1;
            if (v > 255) v ^= 0x12D;
        }
        antilog[255] = 1;
    }

    constexpr uint8_t multiply(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return antilog[size_t((log[a] + log[b]) % 255)];
    }
};

inline constexpr GaloisField kField{};

// Coefficients of the generator polynomial (x - 2^0)(x - 2^1)...(x - 2^(k-1)), highest degree
// first, the leading 1 left out. k is one of 10, 16, 26, 44, 70.
const uint8_t* generatorPolynomial(int k);

// Fills the check codewords of version `version` (3..10) behind its data codewords:
// buffer[0..D) holds the data, buffer[D..D+C) receives the check codewords of the b interleaved
// blocks (data codeword i belongs to block i mod b; check codeword j of block m lies at
// D + m + j * b).
void addCheckCodewords(uint8_t* buffer, int version);

} // namespace ny::codeone

#endif
