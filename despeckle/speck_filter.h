// The speck filter: a weighted 3 x 3 or 5 x 5 majority decision for every pixel near ink.
#pragma once

#include <cstdint>
#include <utility>

#include "despeckle/work.h"

namespace ny::despeckle {

class SpeckFilter {
  public:
    explicit SpeckFilter(const Work& work) : work_(work) {}
    ~SpeckFilter();
    SpeckFilter(const SpeckFilter&) = delete;
    SpeckFilter& operator=(const SpeckFilter&) = delete;

    // Takes the change lists and the paper row from the heap; false when they cannot be had. Done
    // before any pixel changes, so that a failed allocation leaves the image as it was.
    bool prepare();
    // Runs the mode of work.settings on the image; needs 3 rows (3 x 3) or 5 rows (5 x 5).
    void run();

    // One changed byte of a row: its index in the row and the mask of the bits to flip.
    struct Change {
        uint32_t byte;
        uint8_t mask;
    };

  private:
    enum class RowRule { Scan, FullBelowInk1, FullBelowInk2 };

    template <int Radius, bool Fill>
    void filterInOrder(RowRule rule);
    template <int Radius, bool Fill, bool LsbFirst>
    void filter(RowRule rule);
    template <int Radius, bool Fill, bool LsbFirst, class More, int... K>
    uint32_t evaluateRun(const uint8_t* const (&window)[sizeof...(K)], uint32_t start, bool firstApplies,
                         const uint64_t* thresholds, Change*& out, More more,
                         std::integer_sequence<int, K...>) const;
    void apply(uint32_t y, const Change* begin, const Change* end) const;

    const Work& work_;
    void* block_ = nullptr;       // holds both of:
    Change* lists_ = nullptr;     // one list of rowBytes entries per pending row
    uint8_t* paperRow_ = nullptr; // stands for the rows above the first and below the last
};

} // namespace ny::despeckle
