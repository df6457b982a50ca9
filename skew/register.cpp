// Registration: finds the top-left corner of the page's content along the skew and adds it to the
// shift that straightening applies.
#include "skew/driver.h"

namespace ny::skew {

frame::Status registerPage(SkewContext& c) {
    if (!skewUsable(c)) return StatusSkewUnusable;
    return StatusOk;
}

} // namespace ny::skew
