// The two removal passes over the row lists of an image. Each takes the row lists and gives back
// the row lists after its removals (possibly a new array: the passes work on the column lists for
// vertical lines and transpose back).
#pragma once

#include <cstdint>

#include "line/context.h"
#include "line/lists.h"
#include "line/settings.h"

namespace ny::line {

// What the passes of one call did, for the command-line tool and the tests.
struct PassReport {
    bool fragmentRan = false;
    bool longLineRan = false;
    std::uint32_t fragmentErased = 0; // objects erased by the fragment pass
    std::uint32_t longLineErased = 0; // objects erased by the long-line pass
};

ListArray fragmentPass(Context& cx, ListArray rows, const Settings& s, PassReport& report);
ListArray longLinePass(Context& cx, ListArray rows, const Settings& s, PassReport& report);

} // namespace ny::line
