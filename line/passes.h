// The two removal passes over the lists of an image. Each works on the row lists for horizontal
// lines and on the column lists (the transposed image) for vertical ones, and leaves the row lists
// after its removals. A transpose that would give back lists of the same pixels is skipped: when
// no object was erased from the columns, the row lists stay as they are, and column lists that
// still describe the image are handed on to the next pass.
#pragma once

#include <cstdint>

#include "line/context.h"
#include "line/lists.h"
#include "line/settings.h"
#include "nyvorn/common.h"

namespace ny::line {

// What the passes of one call did, for the command-line tool and the tests.
struct PassReport {
    bool fragmentRan = false;
    bool longLineRan = false;
    std::uint32_t fragmentErased = 0; // objects erased by the fragment pass
    std::uint32_t longLineErased = 0; // objects erased by the long-line pass
};

// The lists of the image between the passes.
struct ImageLists {
    ListArray rows;
    ListArray columns; // lists.count 0: none that describe the image now
    // Vertical objects whose pixels are cleared in the image once the rows are drawn (the long-line
    // pass with KeepTouching): those that erasedByTest accepts with these values.
    LineObject* clearLater = nullptr;
    std::uint16_t clearLaterMinLength = 0;
    float clearLaterRatio = 0;
    // When given (the long-line pass alone, with KeepTouching): 1 for each row whose list a pass
    // cut; the lists of the others still hold the image's own rows, which need not be drawn.
    std::uint8_t* rowsCut = nullptr;
};

// Clears the pixels of the objects in lists.clearLater in the image: a segment's row is a column,
// its start and end rows.
void clearLaterObjects(const ImageLists& lists, const ImageDescriptor& image);

void fragmentPass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report);
void longLinePass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report);

// The column lists of the image: those handed on, or the transpose of the rows (the documented
// pass; with KeepTouching the long-line pass transposes nothing).
ListArray takeColumns(Context& cx, ImageLists& lists);
// After the columns lost objects: the rows made back from them replace the old rows.
void rowsFromColumns(Context& cx, ImageLists& lists, const ListArray& columns);

} // namespace ny::line
