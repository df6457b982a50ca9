// The character sets of the C40, Text and EDI encodation modes and the codeword values of
// ASCII mode. Shared by the encoder and the decoder.
//
// C40, Text and EDI pack three values x, y, z (each 0-39) into 1600x + 40y + z + 1, written as
// two codewords, high byte first. In C40 and Text the values 0, 1, 2 shift the next value into
// one of three secondary sets; a byte maps to one value, or to a shift and one value. Bytes of
// 128 or more are written as the upper shift (shift 1, then 30: a value the shift-1 set leaves
// free) followed by the values of the byte minus 128, so such a byte takes three or four values.
#ifndef NY_CODEONE_CHARSETS_H
#define NY_CODEONE_CHARSETS_H

#include <cstddef>
#include <cstdint>

namespace ny::codeone {

// Codeword values of ASCII mode (and the unlatch of the packed modes).
enum Codeword : uint8_t {
    kPad = 129,        // after the message, up to the capacity
    kDigitPairs = 130, // 130-229: two digits
    kLatchC40 = 230,
    kLatchByte = 231, // followed by the run's length codeword(s)
    kAppendEnd = 233, // ends the structured-append header
    kHeader234 = 234,
    kUpperShift = 235, // the next codeword is (byte - 128) + 1
    kLatchEdi = 238,
    kLatchText = 239,
    kDecimalStart = 240, // 240-255 in ASCII mode: the first codeword of Decimal mode
    kUnlatch = 255,      // in C40, Text and EDI: back to ASCII
};

enum class Mode : uint8_t { Ascii, C40, Text, Edi, Byte, Decimal };

inline constexpr uint8_t kShiftUpperValue = 30; // after shift 1: the next character is + 128

constexpr bool isDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}
constexpr bool isUpper(uint8_t b) {
    return b >= 'A' && b <= 'Z';
}
constexpr bool isLower(uint8_t b) {
    return b >= 'a' && b <= 'z';
}

// Basic sets: the bytes that take a single value.
constexpr bool isC40Basic(uint8_t b) {
    return b == ' ' || isDigit(b) || isUpper(b);
}
constexpr bool isTextBasic(uint8_t b) {
    return b == ' ' || isDigit(b) || isLower(b);
}
constexpr bool isEdi(uint8_t b) {
    return b == '\r' || b == '*' || b == '>' || isC40Basic(b);
}

// The EDI value of a byte of the EDI set.
constexpr uint8_t ediValue(uint8_t b) {
    if (b == '\r') return 0;
    if (b == '*') return 1;
    if (b == '>') return 2;
    if (b == ' ') return 3;
    if (isDigit(b)) return uint8_t(b - '0' + 4);
    return uint8_t(b - 'A' + 14);
}

// Writes the C40 (text false) or Text (text true) values of one byte into out and returns their
// count, 1 to 4.
constexpr int packedValues(uint8_t b, bool text, uint8_t out[4]) {
    int n = 0;
    if (b >= 128) {
        out[n++] = 1;
        out[n++] = kShiftUpperValue;
        b = uint8_t(b - 128);
    }
    if (b == ' ') {
        out[n++] = 3;
    } else if (isDigit(b)) {
        out[n++] = uint8_t(b - '0' + 4);
    } else if (isUpper(b) && !text) {
        out[n++] = uint8_t(b - 'A' + 14);
    } else if (isLower(b) && text) {
        out[n++] = uint8_t(b - 'a' + 14);
    } else if (b < 32) {
        out[n++] = 0;
        out[n++] = b;
    } else if (b <= 47) { // '!' to '/'
        out[n++] = 1;
        out[n++] = uint8_t(b - 33);
    } else if (b >= 58 && b <= 64) { // ':' to '@'
        out[n++] = 1;
        out[n++] = uint8_t(b - 58 + 15);
    } else if (b >= 91 && b <= 95) { // '[' to '_'
        out[n++] = 1;
        out[n++] = uint8_t(b - 91 + 22);
    } else if (!text) { // '`' to 127, small letters among them
        out[n++] = 2;
        out[n++] = uint8_t(b - 96);
    } else if (b == '`') {
        out[n++] = 2;
        out[n++] = 0;
    } else if (isUpper(b)) {
        out[n++] = 2;
        out[n++] = uint8_t(b - 'A' + 1);
    } else { // '{' to 127
        out[n++] = 2;
        out[n++] = uint8_t(b - 123 + 27);
    }
    return n;
}

// The byte that value v stands for in shift set `set` (0, 1, 2) of C40 or Text, 256 for the
// upper shift, or -1 when the set has no such value.
constexpr int shiftedByte(int set, int v, bool text) {
    if (set == 0) return v < 32 ? v : -1;
    if (set == 1) {
        if (v <= 14) return 33 + v;
        if (v <= 21) return 58 + v - 15;
        if (v <= 26) return 91 + v - 22;
        return v == kShiftUpperValue ? 256 : -1;
    }
    if (v > 31) return -1;
    if (!text) return 96 + v;
    if (v == 0) return '`';
    if (v <= 26) return 'A' + v - 1;
    return 123 + v - 27;
}

// The byte of a basic value 3-39 of C40 or Text.
constexpr uint8_t basicByte(int v, bool text) {
    if (v == 3) return ' ';
    if (v <= 13) return uint8_t('0' + v - 4);
    return uint8_t((text ? 'a' : 'A') + v - 14);
}

// The byte of an EDI value 0-39.
constexpr uint8_t ediByte(int v) {
    if (v == 0) return '\r';
    if (v == 1) return '*';
    if (v == 2) return '>';
    return basicByte(v, false);
}

} // namespace ny::codeone

#endif
