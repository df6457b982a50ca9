// The component speck filter: removes whole ink components, and fills whole paper holes, whose
// bounding boxes are no larger than a given size.
#pragma once

#include <cstdint>

#include "despeckle/context.h"

namespace ny::despeckle {

// One horizontal run of a row: pixels x0 to x1, both included.
struct Run {
    uint32_t x0, x1;
};

class ComponentFilter {
  public:
    // maxWidth and maxHeight are the size in pixels: a component is small when its box is at
    // most maxWidth wide and at most maxHeight tall. A component stands alone when no other ink
    // lies within aloneWithin times that size of its box.
    ComponentFilter(const Context& work, uint64_t maxWidth, uint64_t maxHeight, uint64_t aloneWithin = 2)
        : work_(work), maxWidth_(maxWidth), maxHeight_(maxHeight), aloneWithin_(aloneWithin) {}
    ~ComponentFilter();
    ComponentFilter(const ComponentFilter&) = delete;
    ComponentFilter& operator=(const ComponentFilter&) = delete;

    // Counts the image's ink runs and takes room for them (and for the paper runs, of which a row
    // has at most one more) from the heap; false when it cannot be had. Done before any pixel
    // changes. Crop, which runs between, only ever lowers the counts.
    bool prepare();
    // Removes the small ink components (bit 0 of `what`; with bit 2 only those that stand alone),
    // then fills the small holes of the image that is left (bit 1).
    void run(uint8_t what);

  private:
    template <bool LsbFirst>
    void pass(bool ink);
    bool standsAlone(uint32_t root, const uint32_t* box) const;

    const Context& work_;
    uint64_t maxWidth_, maxHeight_, aloneWithin_;
    std::size_t capacity_ = 0; // runs the block has room for
    void* block_ = nullptr;    // holds all of:
    Run* runs_ = nullptr;
    uint32_t* parent_ = nullptr;   // union-find forest over the runs; a parent never follows its child
    uint32_t* box_ = nullptr;      // four words per root: x0, x1, y0, y1
    uint32_t* rowStart_ = nullptr; // the first run of each row, and one past the last row's runs
    uint8_t* small_ = nullptr;     // per root: 1 when its component changes colour
    bool isolated_ = false;        // ink components must also stand alone
};

} // namespace ny::despeckle
