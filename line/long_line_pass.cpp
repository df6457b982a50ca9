// The long-line pass: strongly elongated objects made of long runs.
#include "line/passes.h"

namespace ny::line {

ListArray longLinePass(Context& cx, ListArray rows, const Settings& s, PassReport& report) {
    report.longLineRan = true;
    return rows;
}

} // namespace ny::line
