// The byte-only encoder: the header, then the whole message as one byte run, then pads.
//
// A run is the latch 231, its length and the bytes unchanged. The length is one codeword n for
// n < 250 and two, n div 250 + 249 and n mod 250, above; 0 means "to the end of the data
// codewords" and is written when the run fills the symbol exactly with a one-codeword length,
// so a message that fits exactly never needs the second length codeword (unless its last bytes
// have the pad's value and a reader would stop a run to the end before them). An empty message has
// no run at all: its length would have to be 0, which a reader takes as "to the end".
#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
#include "encodation.h"

namespace ny::codeone {

Encoded encodeByteOnly(const Message& msg, int version, std::vector<uint8_t>& out) {
    out.clear();
    const int header = writeHeader(msg, out);
    const size_t n = msg.length;
    // The run to the end when a reader takes every byte as the run's; a message whose last bytes
    // have the pad's value may read shorter, and carries its length.
    std::vector<uint8_t> whole(out);
    whole.push_back(kLatchByte);
    whole.push_back(0);
    whole.insert(whole.end(), msg.data, msg.data + n);
    const bool toTheEnd =
        n > 0 && runToTheEndStop(whole.data(), size_t(header) + 2, whole.size()) == whole.size();
    const size_t needed = size_t(header) + (n == 0 ? 0 : (toTheEnd || n < 250 ? 2 : 3) + n);
    if (version == 0) {
        version = needed <= size_t(kMaxDataCodewords) ? smallestVersionFor(int(needed)) : 0;
        if (version == 0) return {};
    }
    const int capacity = versionInfo(version).dataCodewords;
    if (size_t(capacity) < needed) return {};
    if (n > 0) {
        out.push_back(kLatchByte);
        if (size_t(capacity) == needed && toTheEnd) {
            out.push_back(0);
        } else if (n < 250) {
            out.push_back(uint8_t(n));
        } else {
            out.push_back(uint8_t(n / 250 + 249));
            out.push_back(uint8_t(n % 250));
        }
        out.insert(out.end(), msg.data, msg.data + n);
    }
    const int used = int(out.size());
    out.resize(size_t(capacity), kPad);
    return {true, used, capacity};
}

} // namespace ny::codeone
