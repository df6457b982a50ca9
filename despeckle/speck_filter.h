// The speck filter: a weighted 3 x 3 or 5 x 5 majority decision for every pixel near ink.
#pragma once

#include <cstdint>

#include "despeckle/context.h"
#include "despeckle/speck_row.h"

namespace ny::despeckle {

class SpeckFilter {
  public:
    explicit SpeckFilter(const Context& work) : work_(work) {}
    ~SpeckFilter();
    SpeckFilter(const SpeckFilter&) = delete;
    SpeckFilter& operator=(const SpeckFilter&) = delete;

    // Takes the change lists and the paper row from the heap; false when they cannot be had. Done
    // before any pixel changes, so that a failed allocation leaves the image as it was.
    bool prepare();
    // Runs the mode of work.settings on the image; needs 3 rows (3 x 3) or 5 rows (5 x 5).
    void run();

  private:
    enum class RowRule { Scan, FullBelowInk1, FullBelowInk2 };

    template <bool Fill, bool LsbFirst>
    void filter3(RowRule rule);
    template <bool Fill, bool LsbFirst>
    void filter5(RowRule rule);
    template <int Radius, class Change, class Evaluate, class Apply>
    void eachRow(RowRule rule, Change* lists, std::size_t listLength, Evaluate evaluate, Apply apply);

    bool radius2() const { return work_.settings.speckMode <= 1 || work_.settings.speckMode == 4; }

    const Context& work_;
    void* block_ = nullptr;       // holds both of:
    void* lists_ = nullptr;       // one change list per pending row
    uint8_t* paperRow_ = nullptr; // stands for the rows above the first and below the last
};

} // namespace ny::despeckle
