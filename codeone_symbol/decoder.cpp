// The data decoder: Code One data codewords back to bytes.
//
// The stream may open with a header: 233 alone (structured append without count and position),
// one codeword below 225 then 233 (15 * (position - 1) + count - 1), or position, count, 233
// (both 1-128); then optionally 234. The message follows in ASCII mode, which latches to the
// other modes:
// - ASCII: 1-128 a byte + 1; 129 a pad, which ends the message; 130-229 two digits; 235 the
//   next codeword is a byte - 127; 230, 239, 238 latch to C40, Text, EDI; 231 a byte run;
//   240-255 open Decimal mode, their low four bits being its first bits.
// - C40, Text, EDI: codeword pairs of three values until the unlatch 255. A single codeword
//   left at the end of the data or before the pads is an ASCII codeword, and so is one followed
//   by the unlatch and then only pads. Triples made of pads are refused. A shift (or upper
//   shift) still waiting for its value at the unlatch or at the end stands for nothing.
// - Byte: the length, one codeword below 250 or two (n div 250 + 249, n mod 250), 0 for "to the
//   end of the data", then the bytes; then ASCII again. Writers that pad after a run to the
//   end mean the pads as no data: such a run stops where runToTheEndStop says.
// - Decimal: a bit stream, most significant bit first, of ten-bit groups (number + 1, three
//   digits) until 111111; then the codeword is completed: with six bits left, a nibble and 01;
//   with four, a nibble; with two, 01. A nibble 1-10 is one more digit, 15 none. Where the data
//   end before a group fits, the completion follows without the 111111; so does a completion of
//   two, four or six bits that only pads follow; where a group ends on a codeword boundary with
//   one codeword left before the pads or the end, that codeword is ASCII (no unlatch either).
//   A last codeword of the pad's value may also be the end of a group and the completion 01:
//   when the stream has no meaning with it taken as a pad, Decimal mode reads it as bits.
//
// The endings before pads are those of writers that leave the unlatch out there. Read the other
// way, such a stream would need the message to fill the symbol exactly and its last codewords to
// equal the pad, some hundred times less likely; the kit's writer checks that its own streams
// never look so.
#include "codeone_symbol/decoder.h"

#include <algorithm>

#include "codeone_symbol/charsets.h"
#include "codeone_symbol/version_table.h"

namespace ny::codeone {
namespace {

// Pads after a run to the end, at no version's capacity, that close the run.
constexpr size_t kPadsClosingARun = 2;

class Decoder {
  public:
    // With `decimalReadsPads`, Decimal mode reads codewords of the pad's value at the end as
    // bits of its stream like any other.
    Decoder(const uint8_t* cw, size_t n, bool decimalReadsPads) : cw_(cw), n_(n), padTail_(n) {
        while (padTail_ > 0 && cw_[padTail_ - 1] == kPad) --padTail_;
        decimalTail_ = decimalReadsPads ? n_ : padTail_;
    }

    Decoded run() {
        header();
        while (!done_ && (i_ < n_ || (mode_ == Mode::Decimal && bitCount_ > 0))) {
            bool ok = true;
            switch (mode_) {
            case Mode::Ascii:
                ok = ascii();
                break;
            case Mode::C40:
            case Mode::Text:
            case Mode::Edi:
                ok = packed();
                break;
            case Mode::Decimal:
                ok = decimal();
                break;
            default:
                ok = false;
                break;
            }
            if (!ok) {
                out_.ok = false;
                out_.errorAt = errorAt_;
                return std::move(out_);
            }
        }
        out_.ok = true;
        out_.consumed = done_ ? padAt_ : n_;
        return std::move(out_);
    }

  private:
    bool fail(size_t at) {
        errorAt_ = at;
        return false;
    }

    void header() {
        if (n_ >= 1 && cw_[0] == kAppendEnd) {
            out_.structuredAppend = true;
            i_ = 1;
        } else if (n_ >= 2 && cw_[0] < 225 && cw_[1] == kAppendEnd) {
            out_.structuredAppend = true;
            out_.position = cw_[0] / 15 + 1;
            out_.count = cw_[0] % 15 + 1;
            i_ = 2;
        } else if (n_ >= 3 && cw_[2] == kAppendEnd && cw_[0] >= 1 && cw_[0] <= 128 && cw_[1] >= 1 &&
                   cw_[1] <= 128) {
            out_.structuredAppend = true;
            out_.position = cw_[0];
            out_.count = cw_[1];
            i_ = 3;
        }
        if (i_ < n_ && cw_[i_] == kHeader234) {
            out_.header234 = true;
            ++i_;
        }
    }

    void emit(uint8_t b) { out_.bytes.push_back(b); }

    // An ASCII codeword that stands for bytes by itself: a byte or two digits.
    static bool singleAscii(uint8_t c) { return (c >= 1 && c <= 128) || (c >= kDigitPairs && c < kLatchC40); }

    bool ascii() {
        const size_t at = i_;
        const uint8_t c = cw_[i_++];
        if (c >= 1 && c <= 128) {
            emit(uint8_t(c - 1));
        } else if (c == kPad) {
            done_ = true;
            padAt_ = at;
        } else if (c >= kDigitPairs && c < kLatchC40) {
            emit(uint8_t('0' + (c - kDigitPairs) / 10));
            emit(uint8_t('0' + (c - kDigitPairs) % 10));
        } else if (c == kLatchC40) {
            enterPacked(Mode::C40);
        } else if (c == kLatchText) {
            enterPacked(Mode::Text);
        } else if (c == kLatchEdi) {
            enterPacked(Mode::Edi);
        } else if (c == kLatchByte) {
            return byteRun(at);
        } else if (c == kUpperShift) {
            if (i_ >= n_ || cw_[i_] < 1 || cw_[i_] > 128) return fail(at);
            emit(uint8_t(cw_[i_++] + 127));
        } else if (c >= kDecimalStart) {
            mode_ = Mode::Decimal;
            bits_ = c & 0xF;
            bitCount_ = 4;
        } else {
            return fail(at);
        }
        return true;
    }

    bool byteRun(size_t at) {
        if (i_ >= n_) return fail(at);
        const uint8_t l1 = cw_[i_++];
        size_t length;
        if (l1 == 0) {
            length = runToTheEndStop(cw_, i_, n_) - i_;
        } else if (l1 < 250) {
            length = l1;
        } else {
            if (i_ >= n_) return fail(at);
            length = size_t(l1 - 249) * 250 + cw_[i_++];
        }
        if (length > n_ - i_) return fail(at);
        out_.bytes.insert(out_.bytes.end(), cw_ + i_, cw_ + i_ + length);
        i_ += length;
        return true;
    }

    void enterPacked(Mode m) {
        mode_ = m;
        shift_ = -1;
        upper_ = false;
    }

    bool packed() {
        if (cw_[i_] == kUnlatch) {
            ++i_;
            mode_ = Mode::Ascii;
            return true;
        }
        // The last data codeword, or the last before the pads, written in ASCII.
        if (n_ - i_ == 1 || (i_ + 1 == padTail_ && singleAscii(cw_[i_]))) {
            mode_ = Mode::Ascii;
            return true;
        }
        // Triples made of pads: no writer ends so, and reading them would make up data.
        if (i_ >= padTail_) return fail(i_);
        const size_t at = i_;
        const unsigned v = unsigned(cw_[i_]) * 256 + cw_[i_ + 1];
        i_ += 2;
        // An ASCII codeword, then the unlatch, then nothing but pads: another writer's way of
        // ending with the last byte in ASCII. (A pair with these two codewords would have to be
        // followed by triples made of pads to the end.)
        if (cw_[at + 1] == kUnlatch && i_ < n_ && i_ >= padTail_ && singleAscii(cw_[at])) {
            mode_ = Mode::Ascii;
            i_ = at;
            ascii();
            ++i_; // the unlatch
            return true;
        }
        if (v == 0 || v > 64000) return fail(at);
        const unsigned w = v - 1;
        const int values[3] = {int(w / 1600), int(w / 40 % 40), int(w % 40)};
        for (int value : values)
            if (!packedValue(value)) return fail(at);
        return true;
    }

    bool packedValue(int v) {
        if (mode_ == Mode::Edi) {
            emit(ediByte(v));
            return true;
        }
        const bool text = mode_ == Mode::Text;
        int b;
        if (shift_ < 0) {
            if (v < 3) {
                shift_ = v;
                return true;
            }
            b = basicByte(v, text);
        } else {
            b = shiftedByte(shift_, v, text);
            shift_ = -1;
            if (b < 0) return false;
            if (b == 256) {
                if (upper_) return false;
                upper_ = true;
                return true;
            }
        }
        if (upper_) b += 128;
        upper_ = false;
        emit(uint8_t(b));
        return true;
    }

    // Bits of the Decimal stream still to read: those of the current codeword, then the rest.
    size_t bitsLeft() const { return size_t(bitCount_) + 8 * (n_ - i_); }

    unsigned peek(int count) {
        while (bitCount_ < count) {
            bits_ = (bits_ << 8) | cw_[i_++];
            bitCount_ += 8;
        }
        return (bits_ >> (bitCount_ - count)) & ((1u << count) - 1);
    }

    // Consumes count bits; whole codewords fetched beyond them are given back, since the
    // codeword after Decimal mode belongs to ASCII mode.
    void take(int count) {
        bitCount_ -= count;
        for (; bitCount_ >= 8; bitCount_ -= 8) {
            --i_;
            bits_ >>= 8;
        }
        bits_ &= (1u << bitCount_) - 1;
    }

    bool decimal() {
        const size_t at = i_ ? i_ - 1 : 0;
        // Two, four or six bits left in the codeword and nothing but pads after it: the
        // completion that ends the message, written without the unlatch (six bits of 111111 are
        // the unlatch).
        if ((bitCount_ == 2 || bitCount_ == 4 || (bitCount_ == 6 && peek(6) != 0x3F)) && i_ >= decimalTail_)
            return decimalEnd();
        // On a codeword boundary with at most one codeword before the pads (or the end), and
        // that codeword no unlatch: it is an ASCII codeword, written without the unlatch.
        if (bitCount_ == 0 && i_ + 1 >= decimalTail_ && (cw_[i_] >> 2) != 0x3F) {
            mode_ = Mode::Ascii;
            return true;
        }
        if (bitsLeft() >= 10) {
            const unsigned group = peek(10);
            if ((group >> 4) != 0x3F) {
                if (group == 0 || group > 1000) return fail(at);
                take(10);
                const unsigned number = group - 1;
                emit(uint8_t('0' + number / 100));
                emit(uint8_t('0' + number / 10 % 10));
                emit(uint8_t('0' + number % 10));
                return true;
            }
        } else if (bitsLeft() < 6 || peek(6) != 0x3F) {
            return decimalEnd(); // the data end inside Decimal mode, without the unlatch
        }
        take(6);
        return decimalEnd();
    }

    // Completes the codeword after the unlatch (or at the end of the data) and returns to ASCII.
    bool decimalEnd() {
        const size_t at = i_ ? i_ - 1 : 0;
        const int left = bitCount_;
        if (left == 6 || left == 4) {
            const unsigned nibble = peek(4);
            take(4);
            if (nibble >= 1 && nibble <= 10) {
                emit(uint8_t('0' + nibble - 1));
            } else if (nibble != 0xF) {
                return fail(at);
            }
        } else if (left != 2 && left != 0) {
            return fail(at);
        }
        if (left == 6 || left == 2) {
            if (peek(2) != 1) return fail(at);
            take(2);
        }
        mode_ = Mode::Ascii;
        return true;
    }

    const uint8_t* cw_;
    size_t n_;
    size_t padTail_;     // from here to the end every codeword is a pad
    size_t decimalTail_; // where Decimal mode takes the pads to begin
    size_t i_ = 0;
    Mode mode_ = Mode::Ascii;
    int shift_ = -1;
    bool upper_ = false;
    unsigned bits_ = 0;
    int bitCount_ = 0;
    bool done_ = false;
    size_t padAt_ = 0;
    size_t errorAt_ = 0;
    Decoded out_;
};

} // namespace

size_t runToTheEndStop(const uint8_t* cw, size_t from, size_t n) {
    size_t padStart = n;
    while (padStart > from && cw[padStart - 1] == kPad) --padStart;
    if (padStart == n) return n;
    for (const VersionInfo& v : kVersions)
        if (size_t(v.dataCodewords) >= padStart && size_t(v.dataCodewords) < n)
            return size_t(v.dataCodewords);
    return n - padStart >= kPadsClosingARun ? padStart : n;
}

Decoded decodeCodewords(const uint8_t* cw, size_t n) {
    Decoded d = Decoder(cw, n, false).run();
    // A last codeword may equal the pad by chance: a Decimal group that ends two bits into it,
    // then the completion 01, gives 129 when the group's last six bits are 100000. Read as pads,
    // such codewords leave Decimal mode a stream without meaning; read as its bits, it ends
    // where it should.
    if (!d.ok && n > 0 && cw[n - 1] == kPad) {
        Decoded asBits = Decoder(cw, n, true).run();
        if (asBits.ok) return asBits;
    }
    return d;
}

} // namespace ny::codeone
