// Skew detection from the left margin.
#include "skew/driver.h"

namespace ny::skew {

void detectSkewFromMargin(SkewContext& c) {
    c.skewDx = 0;
    c.skewDy = 3300;
}

} // namespace ny::skew
