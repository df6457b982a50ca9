// Reed-Solomon error correction of Code One codewords.
#pragma once

#include <cstdint>

namespace ny::symbol_reader {

// Corrects one block of n codewords (the first is the highest power; the last k are its check
// codewords) in place. Returns the number of codewords corrected (0 for a clean block), or -1
// when the block holds more errors than its k check codewords can correct; then the block is
// left as it was.
int correctBlock(uint8_t* block, int n, int k);

// Corrects every interleaved block of the codewords of a symbol of version `version` (3..10):
// data codewords first, then check codewords, as the symbol holds them. Returns the number of
// codewords corrected in all blocks, or -1 when any block cannot be corrected.
int correctCodewords(uint8_t* codewords, int version);

} // namespace ny::symbol_reader
