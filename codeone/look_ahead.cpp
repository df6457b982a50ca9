// The look-ahead that chooses the encodation mode for the bytes still to code.
//
// Each mode keeps a running cost, in sixths of a codeword, of coding the remaining bytes in it,
// starting from the cost of switching there from the current mode. ASCII pays 3 for a digit
// (two per codeword) and 6 or 12 for other bytes, and rounds up to a whole codeword before a
// non-digit; C40 and Text pay 4 per value (three values in two codewords); EDI pays 4 for its
// own bytes and a prohibitive amount for others; Byte pays 6. From the third byte on, a mode
// wins as soon as it is ahead of the others by the margin of the test order below; when the
// bytes run out first, the cheapest mode wins. A second Byte counter, one codeword dearer,
// keeps a short run from beating ASCII on a tie.
//
// EDI wins only where EDI mode would take the bytes at once; elsewhere the answer is ASCII, so
// that a latch to EDI is never followed at once by its unlatch.
#include "encodation.h"

#include <algorithm>

namespace ny::codeone {
namespace {

constexpr int roundUp6(int v) {
    return (v + 5) / 6 * 6;
}

struct Start {
    int ascii, c40, text, edi, byte;
};

constexpr Start startCost(Mode current) {
    switch (current) {
    case Mode::C40:
        return {6, 0, 12, 12, 18};
    case Mode::Text:
        return {6, 12, 0, 12, 18};
    case Mode::Byte:
        return {6, 12, 12, 12, 0};
    default:
        return {0, 6, 6, 6, 12};
    }
}

Mode decide(const uint8_t* data, size_t pos, size_t end, Mode current) {
    const Start s = startCost(current);
    int a = s.ascii, c = s.c40, t = s.text, x = s.edi, b = s.byte, b2 = s.byte + 6;
    for (size_t k = pos; k < end; ++k) {
        const uint8_t v = data[k];
        const bool high = v >= 128;
        if (isDigit(v)) {
            a += 3;
        } else {
            a = roundUp6(a) + (high ? 12 : 6);
        }
        c += isC40Basic(v) ? 4 : high ? 16 : 8;
        t += isTextBasic(v) ? 4 : high ? 16 : 8;
        x += isEdi(v) ? 4 : high ? 26 : 20;
        b += 6;
        b2 += 6;
        if (k - pos < 2) continue;
        const int A = roundUp6(a), C = roundUp6(c), T = roundUp6(t), X = roundUp6(x), B = roundUp6(b);
        if (b2 <= std::min({A, C, T, X})) return Mode::Byte;
        if (a + 6 <= std::min({C, T, X, B})) return Mode::Ascii;
        if (T + 6 <= std::min({A, C, X, B})) return Mode::Text;
        if (C + 6 <= A && C + 6 <= T) {
            if (C < X) return Mode::C40;
            if (c == x) return terminatorScan(data, k, end) ? Mode::Edi : Mode::C40;
        }
        if (X + 6 <= std::min({A, C, T, B})) return Mode::Edi;
    }
    const int A = roundUp6(a), C = roundUp6(c), T = roundUp6(t), X = roundUp6(x), B = roundUp6(b);
    if (b <= std::min({A, C, T, X})) return Mode::Byte;
    if (a <= std::min({C, T, X, B})) return Mode::Ascii;
    if (C <= T && C <= X) return Mode::C40;
    return T > X ? Mode::Edi : Mode::Text;
}

} // namespace

size_t digitsAhead(const uint8_t* data, size_t pos, size_t end, size_t limit) {
    size_t n = 0;
    while (n < limit && pos + n < end && isDigit(data[pos + n])) ++n;
    return n;
}

bool digitsFavourAscii(const uint8_t* data, size_t pos, size_t end) {
    const size_t digits = digitsAhead(data, pos, end, 12);
    return digits >= 12 || (digits >= 8 && pos + digits == end);
}

bool ediAccepts(const uint8_t* data, size_t pos, size_t end) {
    if (end - pos < 3 || digitsFavourAscii(data, pos, end)) return false;
    return isEdi(data[pos]) && isEdi(data[pos + 1]) && isEdi(data[pos + 2]);
}

bool terminatorScan(const uint8_t* data, size_t pos, size_t end) {
    for (size_t k = pos; k < end; ++k) {
        const uint8_t v = data[k];
        if (v == '\r' || v == '*' || v == '>') return true;
        if (!isEdi(v)) return false;
    }
    return false;
}

Mode lookAhead(const uint8_t* data, size_t pos, size_t end, Mode current) {
    const Mode m = decide(data, pos, end, current);
    if (m == Mode::Edi && !ediAccepts(data, pos, end)) return Mode::Ascii;
    return m;
}

} // namespace ny::codeone
