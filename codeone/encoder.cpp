// The general encoder: message bytes to data codewords in the six encodation modes.
//
// The encoder starts in ASCII mode and walks the message once. Runs of digits go to Decimal
// mode (three digits in ten bits) when they are long or end the message, and to digit pairs
// otherwise; for everything else the look-ahead names the mode to code the next bytes in, and
// the encoder latches there. C40, Text and EDI collect values in triples and ask again only at
// a triple boundary; Byte mode asks at every byte below 128. At the end the open mode is closed
// with the fewest codewords that still decode, and pads fill the capacity.
//
// The count of free codewords is signed: a step may write a few codewords past the capacity
// (a long run's second length codeword, the two codewords of a triple), and that overflow is the
// failure that the loop and the end test look for.
#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
#include "encodation.h"

#include <algorithm>

namespace ny::codeone {
namespace {

class Encoder {
  public:
    Encoder(const uint8_t* data, size_t length, int capacity, std::vector<uint8_t>& out)
        : data_(data), end_(length), capacity_(capacity), out_(out) {}

    Encoded run() {
        while (pos_ < end_) {
            if (freeCodewords() <= 0) return {};
            switch (mode_) {
            case Mode::Ascii:
                asciiStep();
                break;
            case Mode::C40:
            case Mode::Text:
                packedStep();
                break;
            case Mode::Edi:
                ediStep();
                break;
            case Mode::Decimal:
                decimalStep();
                break;
            case Mode::Byte:
                byteStep();
                break;
            }
        }
        finish();
        if (freeCodewords() < 0) return {};
        const int used = int(out_.size());
        out_.resize(size_t(capacity_), kPad);
        return {true, used, capacity_};
    }

  private:
    int freeCodewords() const { return capacity_ - int(out_.size()); }
    void put(uint8_t c) { out_.push_back(c); }

    // Switches to mode m from ASCII, writing its latch.
    void latch(Mode m) {
        switch (m) {
        case Mode::C40:
            put(kLatchC40);
            break;
        case Mode::Text:
            put(kLatchText);
            break;
        case Mode::Edi:
            put(kLatchEdi);
            break;
        case Mode::Byte:
            put(kLatchByte);
            runStart_ = out_.size();
            runLength_ = 0;
            put(0); // the run's length, filled in when the run closes
            break;
        default:
            break;
        }
        mode_ = m;
    }

    void asciiStep() {
        const size_t digits = digitsAhead(data_, pos_, end_, 21);
        if (digits >= 21 || (digits >= 13 && pos_ + digits == end_)) {
            mode_ = Mode::Decimal;
            bits_ = 0xF; // the four bits that open Decimal mode
            bitCount_ = 4;
            return;
        }
        if (digits >= 2) {
            put(uint8_t(kDigitPairs + (data_[pos_] - '0') * 10 + (data_[pos_ + 1] - '0')));
            pos_ += 2;
            return;
        }
        const Mode m = lookAhead(data_, pos_, end_, Mode::Ascii);
        if (m != Mode::Ascii) {
            latch(m);
            return;
        }
        putAscii(data_[pos_++]);
    }

    void putAscii(uint8_t b) {
        if (b < 128) {
            put(uint8_t(b + 1));
        } else {
            put(kUpperShift);
            put(uint8_t(b - 127));
        }
    }

    // C40 and Text.
    void packedStep() {
        if (pendingCount_ == 0) {
            if (digitsFavourAscii(data_, pos_, end_)) {
                put(kUnlatch);
                mode_ = Mode::Ascii;
                return;
            }
            const Mode m = lookAhead(data_, pos_, end_, mode_);
            if (m != mode_) {
                put(kUnlatch);
                latch(m);
                return;
            }
        }
        uint8_t values[4];
        const int n = packedValues(data_[pos_++], mode_ == Mode::Text, values);
        for (int i = 0; i < n; ++i) pending_[pendingCount_++] = values[i];
        flushTriples();
    }

    void ediStep() {
        if (pendingCount_ == 0 && !ediAccepts(data_, pos_, end_)) {
            put(kUnlatch);
            mode_ = Mode::Ascii;
            return;
        }
        pending_[pendingCount_++] = ediValue(data_[pos_++]);
        flushTriples();
    }

    void flushTriples() {
        int i = 0;
        for (; pendingCount_ - i >= 3; i += 3) putTriple(pending_[i], pending_[i + 1], pending_[i + 2]);
        for (int j = i; j < pendingCount_; ++j) pending_[j - i] = pending_[j];
        pendingCount_ -= i;
    }

    void putTriple(int x, int y, int z) {
        const unsigned v = 1600u * unsigned(x) + 40u * unsigned(y) + unsigned(z) + 1u;
        put(uint8_t(v >> 8));
        put(uint8_t(v & 0xFF));
    }

    void decimalStep() {
        if (digitsAhead(data_, pos_, end_, 3) == 3) {
            const unsigned number = unsigned(data_[pos_] - '0') * 100 + unsigned(data_[pos_ + 1] - '0') * 10 +
                                    (data_[pos_ + 2] - '0');
            appendBits(number + 1, 10);
            pos_ += 3;
            return;
        }
        leaveDecimal();
    }

    void appendBits(unsigned value, int count) {
        bits_ = (bits_ << count) | value;
        bitCount_ += count;
        while (bitCount_ >= 8) {
            bitCount_ -= 8;
            put(uint8_t(bits_ >> bitCount_));
        }
        bits_ &= (1u << bitCount_) - 1;
    }

    // Leaves Decimal mode: the unlatch 111111, then the pending bits completed to a codeword
    // (with the next digit when one follows and four bits are free for it). The unlatch is left
    // out where at most one codeword is free: the completion fills the last codeword, or, with
    // nothing pending, the last codeword is an ASCII one that a reader takes as such. Everywhere
    // else it stays, so that every reader finds the end of the digits where they end.
    void leaveDecimal() {
        if (freeCodewords() > 1) appendBits(0x3F, 6);
        const int pending = bitCount_;
        if (pending == 2 || pending == 4) {
            unsigned nibble = 0xF;
            if (pos_ < end_ && isDigit(data_[pos_])) nibble = unsigned(data_[pos_++] - '0') + 1;
            appendBits(nibble, 4);
        }
        if (pending == 2 || pending == 6) appendBits(1, 2);
        mode_ = Mode::Ascii;
    }

    void byteStep() {
        const uint8_t b = data_[pos_];
        // A run that a look-ahead has just opened takes its first byte whatever the look-ahead
        // from Byte says, so that no run is empty (length 0 would mean "to the end").
        if (b < 128 && runLength_ > 0) {
            const Mode m = lookAhead(data_, pos_, end_, Mode::Byte);
            if (m != Mode::Byte) {
                closeRun();
                latch(m);
                return;
            }
        }
        put(b);
        ++pos_;
        ++runLength_;
    }

    // A run that ends the message and fills the data codewords takes the length 0 ("to the
    // end"): one length codeword where a long run would need two. Not when the message's last
    // bytes have the pad's value and a reader would stop the run before them.
    void closeRun() {
        const size_t n = runLength_;
        if (pos_ == end_ && freeCodewords() == 0 &&
            runToTheEndStop(out_.data(), runStart_ + 1, out_.size()) == out_.size()) {
            out_[runStart_] = 0;
        } else if (n < 250) {
            out_[runStart_] = uint8_t(n);
        } else {
            out_[runStart_] = uint8_t(n / 250 + 249);
            out_.insert(out_.begin() + std::ptrdiff_t(runStart_ + 1), uint8_t(n % 250));
        }
        mode_ = Mode::Ascii;
    }

    void finish() {
        switch (mode_) {
        case Mode::C40:
        case Mode::Text:
            if (pendingCount_ == 2) {
                putTriple(pending_[0], pending_[1], 0);
            } else if (pendingCount_ == 1) {
                // The last byte's final value is pending; code the byte in ASCII instead. A
                // shift or upper shift it left in the last triple is dropped by the reader.
                if (freeCodewords() > 1) put(kUnlatch);
                putAscii(data_[end_ - 1]);
                mode_ = Mode::Ascii;
            }
            break;
        case Mode::Byte:
            closeRun();
            break;
        case Mode::Decimal:
            leaveDecimal();
            break;
        default:
            break;
        }
        if (freeCodewords() > 0 && (mode_ == Mode::C40 || mode_ == Mode::Text || mode_ == Mode::Edi))
            put(kUnlatch);
    }

    const uint8_t* data_;
    size_t pos_ = 0;
    size_t end_;
    int capacity_;
    std::vector<uint8_t>& out_;
    Mode mode_ = Mode::Ascii;
    uint8_t pending_[8] = {};
    int pendingCount_ = 0;
    unsigned bits_ = 0;
    int bitCount_ = 0;
    size_t runStart_ = 0;
    size_t runLength_ = 0;
};

} // namespace

Encoded encode(const Message& msg, int capacity, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(size_t(capacity) + 8);
    writeHeader(msg, out);
    const Encoded e = Encoder(msg.data, msg.length, capacity, out).run();
    if (!e.ok) return e;
    // The endings without an unlatch rest on what follows them; where the codewords of a
    // message happen to look like such an ending, the stream would read back differently, and
    // the message is refused for this capacity instead.
    const Decoded d = decodeCodewords(out.data(), out.size());
    if (!d.ok || d.bytes.size() != msg.length || !std::equal(d.bytes.begin(), d.bytes.end(), msg.data))
        return {};
    return e;
}

Encoded encodeMessage(const Message& msg, int version, std::vector<uint8_t>& out, int* chosen) {
    if (msg.flags & kFlagByteOnly) {
        const Encoded e = encodeByteOnly(msg, version, out);
        if (e.ok) *chosen = version ? version : smallestVersionFor(e.capacity);
        return e;
    }
    if (version != 0) {
        const Encoded e = encode(msg, versionInfo(version).dataCodewords, out);
        if (e.ok) *chosen = version;
        return e;
    }
    // Automatic choice: encode against the largest capacity, then keep the smallest version
    // that holds what was written (the pads beyond its capacity are dropped).
    Encoded e = encode(msg, kMaxDataCodewords, out);
    if (!e.ok) return e;
    *chosen = smallestVersionFor(e.used);
    // The endings that a full symbol allows (no unlatch, a run to the end) may fit the message
    // into the version below.
    if (*chosen > kMinVersion) {
        std::vector<uint8_t> smaller;
        const Encoded below = encode(msg, versionInfo(*chosen - 1).dataCodewords, smaller);
        if (below.ok) {
            out.swap(smaller);
            --*chosen;
            return below;
        }
    }
    e.capacity = versionInfo(*chosen).dataCodewords;
    out.resize(size_t(e.capacity));
    return e;
}

} // namespace ny::codeone
