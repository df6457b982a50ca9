// Data decoding: the data codewords of a Code One symbol back to the message bytes.
#ifndef NY_CODEONE_DECODER_H
#define NY_CODEONE_DECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ny::codeone {

struct Decoded {
    bool ok = false;
    size_t errorAt = 0; // on failure, the index of the codeword that has no meaning
    std::vector<uint8_t> bytes;
    size_t consumed = 0;           // codewords before the first pad (all of them when none)
    bool structuredAppend = false; // the stream starts with a structured-append header
    int count = 0;                 // symbols in the set, 0 when the header names none
    int position = 0;              // this symbol's place in the set, 0 when the header names none
    bool header234 = false;
};

// Decodes the data codewords cw[0..n) of one symbol (all of its data codewords: a byte run of
// length 0 and the last codewords of a mode depend on where they end).
Decoded decodeCodewords(const uint8_t* cw, size_t n);

// Where the bytes of a run of length 0 ("to the end of the data") that start at cw[from] end in
// the data codewords cw[0..n): at their end, unless pads follow the run. Writers that pick the
// length 0 when a run would fill a smaller version exactly, then pad to the version they chose,
// end it at that version's capacity: the first capacity at or after the pads' start, so a last
// byte of the pad's value stays data. Two pads or more at no capacity close the run where they
// begin; a single one is the run's last byte.
size_t runToTheEndStop(const uint8_t* cw, size_t from, size_t n);

} // namespace ny::codeone

#endif
