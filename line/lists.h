// The two storage forms of a run list inside the line removal, and the operations on them.
//
// A flat list is one pool block holding a complete list as rowToRuns wrote it. A chained list is
// made of list blocks: the first holds the header in word 0 and 50 values in words 1 ... 50, each
// further block 51 values in words 0 ... 50; word kMarkerWord is a chain marker when another
// block follows, and the kLinkWords words after it hold that block's address. On 32-bit targets
// a block is 54 words (108 bytes, pool size tag 112); on 64-bit targets the address takes four
// words instead of two, so a block is 56 words (112 bytes, tag 116) and holds the same values.
// Flat lists are sized so that their tag never equals a block's: releaseList tells them apart by
// it. A value pair may be split across two blocks; readers follow the markers.
#pragma once

#include <cstdint>

#include "line/context.h"

namespace ny::line {

// A run list is known by its head: the first word (the header) of a flat list or of a chained list's
// first block.
using ListHead = RunWord*;

inline constexpr std::uint32_t kFirstBlockValues = 50;
inline constexpr std::uint32_t kBlockValues = 51;
inline constexpr std::uint32_t kMarkerWord = 51;
inline constexpr std::uint32_t kBlockWords = kMarkerWord + 1 + runs::kLinkWords;
inline constexpr std::uint32_t kBlockBytes = kBlockWords * sizeof(RunWord);
inline constexpr std::uint32_t kBlockTag = frame::Pool::tagFor(kBlockBytes);
static_assert(sizeof(void*) != 4 || (kBlockBytes == 108 && kBlockTag == 112), "list block of 54 words");

// n lists, one per line of an image (rows or columns), all of one line length.
struct ListArray {
    ListHead* lists = nullptr;
    std::uint32_t count = 0;
    std::uint32_t length = 0; // pixels per line
};

// A flat copy of the `words` words at `source` (a complete list without markers).
ListHead makeFlatList(Context& cx, const RunWord* source, std::uint32_t words);

// A list block taken for writing: from the free blocks, else from the pool; its marker word is 0.
RunWord* takeBlock(Context& cx);

// Starts n chained lists: first blocks with header kFirstBlockValues, cursors at word 1.
void startLists(Context& cx, std::uint32_t n, ListHead* heads, RunWord** cursors);

// Appends a value at the cursor. `counter` is the number of free value slots in the current block
// (the header of the list's first block, or a counter kept aside); at 0 a block is chained on.
inline void appendValue(Context& cx, RunWord*& cursor, RunWord& counter, RunWord value) {
    if (counter == 0) {
        RunWord* block = takeBlock(cx);
        *cursor = runs::kChainMarker;
        runs::storeLink(cursor + 1, block);
        cursor = block;
        counter = kBlockValues;
    }
    *cursor++ = value;
    --counter;
}

// Moves the cursor onto the next value: through chain markers, past deleted entries.
inline void skipMarkers(RunWord*& cursor) {
    for (;;) {
        if (*cursor == runs::kChainMarker)
            cursor = runs::loadLink(cursor + 1);
        else if (*cursor == runs::kDeletedMarker)
            ++cursor;
        else
            return;
    }
}

inline RunWord readNext(RunWord*& cursor) {
    if (*cursor < runs::kDeletedMarker) [[likely]]
        return *cursor++;
    skipMarkers(cursor);
    return *cursor++;
}

inline RunWord peekNext(RunWord*& cursor) {
    skipMarkers(cursor);
    return *cursor;
}

// Replaces the value that readNext would read, and moves past it.
inline void overwriteNext(RunWord*& cursor, RunWord value) {
    skipMarkers(cursor);
    *cursor++ = value;
}

// A cursor on the first value of a list.
inline RunWord* valuesOf(ListHead list) {
    return list + 1;
}

// The runs of one list in turn: the current run [s, e), s == e after the last one.
struct RunCursor {
    RunWord* cursor;
    RunWord* at; // where the current run was read from, to delete it
    int s = 0, e = 0;

    explicit RunCursor(ListHead list) : RunCursor(valuesOf(list), 0) {}
    // Reading from `position`, a place between two runs of a list.
    RunCursor(RunWord* position, int) : cursor(position), at(position) { advance(); }

    void advance() {
        at = cursor;
        s = readNext(cursor);
        e = readNext(cursor);
    }
    // The current run's two words become deleted entries, wherever they lie.
    void deleteRun() {
        RunWord* c = at;
        overwriteNext(c, runs::kDeletedMarker);
        overwriteNext(c, runs::kDeletedMarker);
    }
    int peekStart() { return peekNext(cursor); }
    bool atEnd() const { return s == e; }
};

// Cursors on the lists of an array that start where a search left off: reading a list from its
// start to a column far along it costs every run before that column, for every rectangle of a
// long line beside it. While the lists are only read (runs may be deleted in place), each list
// remembers the place after the runs that the searches passed over and the end of the last of
// them.
class ListSeeker {
  public:
    ListSeeker(Context& cx, const ListArray& lists);
    // A cursor on the first run of list `i` that ends after column x.
    RunCursor after(std::uint32_t i, int x);

  private:
    const ListArray& lists_;
    RunWord** places_;
    int* passedEnd_; // every run before places_[i] ends at or before this column
};

// The ink of list i in columns x0 ... x1, read through `seek`.
int inkWithin(ListSeeker& seek, std::uint32_t i, int x0, int x1);

// Gives a chained list's blocks back to the free blocks; a flat list stays with the pool.
void releaseList(Context& cx, ListHead list);
void releaseLists(Context& cx, const ListArray& array);

// Replaces *entry by a new chained list without the pixels [a, b) (a < b <= len).
void cutRun(Context& cx, ListHead* entry, std::uint32_t len, std::uint32_t a, std::uint32_t b);

// A range of pixels [a, b) to cut from a list.
struct Cut {
    std::uint16_t a, b;
};

// The same for n ranges at once (sorted by a, each a < b <= len, none overlapping or touching the
// next): one rebuild of the list instead of one per range, with the same result as cutting them
// one after another.
void cutRuns(Context& cx, ListHead* entry, std::uint32_t len, const Cut* cuts, std::uint32_t n);

// The same in place, where no run is split in two: each run keeps at most one piece, which its two
// values then hold, and a run cut whole becomes two deleted entries. Returns false, having changed
// nothing, when some run would keep two pieces or more.
bool cutRunsInPlace(ListHead list, std::uint32_t len, const Cut* cuts, std::uint32_t n);

// The column lists of the lines in `lines`: list x of the result describes pixel x of every line.
ListArray transpose(Context& cx, const ListArray& lines);

} // namespace ny::line
