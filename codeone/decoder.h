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

} // namespace ny::codeone

#endif
