// Damage done to pictures of symbols in the tests: specks, blur, and codewords changed in place.
#pragma once

#include <random>

#include "tests/support/images.h"

namespace ny::test {

// Flips every pixel with probability p.
void speckle(BitImage& page, std::mt19937& rng, double p);

// Averages ink over a (2 radius + 1) square box and keeps the pixels whose share of ink reaches
// `level`: edges grow ragged, below 0.5 they spread, above it they shrink.
void blur(BitImage& page, int radius, double level);

// Replaces codeword `index` of a symbol painted at `module` pixels per module (quiet zone
// included, top-left at 0, 0) by its exclusive or with `change`.
void changeCodeword(BitImage& symbol, int version, int module, int index, uint8_t change);

} // namespace ny::test
