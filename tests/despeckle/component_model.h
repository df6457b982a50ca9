// A plain per-pixel model of the component speck filter, written from its definition (flood fill
// pixel by pixel), as the oracle of the differential tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/despeckle/speck_model.h"

namespace ny::test {

// The image after the component filter: with bit 0 of `what` every 8-connected ink component
// whose box is at most maxWidth x maxHeight becomes paper (with bit 2 only when no ink of another
// component lies within 2 * maxWidth columns and 2 * maxHeight rows of its box), then with bit 1 every such
// 4-connected paper component that touches no edge becomes ink. Only the first `width` pixels of the first
// `workRows` rows count.
std::vector<uint8_t> componentModel(const SpeckImage& image, int what, int maxWidth, int maxHeight);

} // namespace ny::test
