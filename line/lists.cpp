// Flat and chained run lists: making, appending, releasing and cutting.
//
// Lists grow by appending into fixed blocks, so a list is never copied or resized while it is
// built. Blocks given back during a call go to the front of the free blocks and are reused before
// new pool memory is taken. cutRun rebuilds the one list it changes: it copies the runs before and
// after the cut and the pieces of the runs that the cut splits, and closes with the terminators.
// cutRuns does the same for all the ranges of one row in a single rebuild: the runs and the
// ranges are both ascending, so one pass over each gives the pieces.
#include "line/lists.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ny::line {

ListHead makeFlatList(Context& cx, const RunWord* source, std::uint32_t words) {
    std::size_t bytes = std::size_t{words} * sizeof(RunWord);
    if (frame::Pool::tagFor(bytes) == kBlockTag) bytes += 4; // never mistaken for a list block
    auto* list = static_cast<ListHead>(cx.alloc(bytes));
    std::memcpy(list, source, std::size_t{words} * sizeof(RunWord));
    return list;
}

RunWord* takeBlock(Context& cx) {
    RunWord* block = cx.freeBlocks;
    if (block)
        cx.freeBlocks = runs::loadLink(block + kMarkerWord + 1);
    else
        block = static_cast<RunWord*>(cx.alloc(kBlockBytes));
    block[kMarkerWord] = 0;
    return block;
}

void startLists(Context& cx, std::uint32_t n, ListHead* heads, RunWord** cursors) {
    for (std::uint32_t i = 0; i < n; ++i) {
        ListHead list = takeBlock(cx);
        list[0] = kFirstBlockValues;
        heads[i] = list;
        cursors[i] = list + 1;
    }
}

void releaseList(Context& cx, ListHead list) {
    if (frame::Pool::blockSize(list) != kBlockTag) return;
    for (RunWord* block = list; block;) {
        RunWord* next =
            block[kMarkerWord] == runs::kChainMarker ? runs::loadLink(block + kMarkerWord + 1) : nullptr;
        runs::storeLink(block + kMarkerWord + 1, cx.freeBlocks);
        cx.freeBlocks = block;
        block = next;
    }
}

void releaseLists(Context& cx, const ListArray& array) {
    for (std::uint32_t i = 0; i < array.count; ++i) releaseList(cx, array.lists[i]);
}

ListSeeker::ListSeeker(Context& cx, const ListArray& lists)
    : lists_(lists), places_(cx.allocArray<RunWord*>(lists.count)),
      passedEnd_(cx.allocArray<int>(lists.count)) {
    for (std::uint32_t i = 0; i < lists.count; ++i) places_[i] = valuesOf(lists.lists[i]), passedEnd_[i] = 0;
}

RunCursor ListSeeker::after(std::uint32_t i, int x) {
    RunCursor run = passedEnd_[i] <= x ? RunCursor(places_[i], 0) : RunCursor(lists_.lists[i]);
    while (!run.atEnd() && run.e <= x) {
        places_[i] = run.cursor, passedEnd_[i] = run.e;
        run.advance();
    }
    return run;
}

int inkWithin(ListSeeker& seek, std::uint32_t i, int x0, int x1) {
    int n = 0;
    for (RunCursor run = seek.after(i, x0); !run.atEnd() && run.s <= x1; run.advance())
        n += std::max(0, std::min(run.e, x1 + 1) - std::max(run.s, x0));
    return n;
}

void cutRun(Context& cx, ListHead* entry, std::uint32_t len, std::uint32_t a, std::uint32_t b) {
    const Cut cut{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)};
    cutRuns(cx, entry, len, &cut, 1);
}

bool cutRunsInPlace(ListHead list, std::uint32_t len, const Cut* cuts, std::uint32_t n) {
    // The first walk only checks that no run splits; the second writes.
    for (const bool write : {false, true}) {
        RunCursor run(list);
        std::uint32_t j = 0; // the first range that may still reach the current run
        for (; !run.atEnd() && static_cast<std::uint32_t>(run.s) < len && j < n; run.advance()) {
            const std::uint32_t start = static_cast<std::uint32_t>(run.s),
                                end = static_cast<std::uint32_t>(run.e);
            while (j < n && cuts[j].b <= start) ++j;
            if (j == n || cuts[j].a >= end) continue;
            std::uint32_t from = start, pieceStart = 0, pieceEnd = 0, pieces = 0;
            for (std::uint32_t k = j; k < n && cuts[k].a < end; ++k) {
                if (cuts[k].a > from) pieceStart = from, pieceEnd = cuts[k].a, ++pieces;
                from = std::max<std::uint32_t>(from, cuts[k].b);
            }
            if (from < end) pieceStart = from, pieceEnd = end, ++pieces;
            if (pieces > 1) return false;
            if (!write) continue;
            RunWord* at = run.at;
            overwriteNext(at, pieces ? static_cast<RunWord>(pieceStart) : runs::kDeletedMarker);
            overwriteNext(at, pieces ? static_cast<RunWord>(pieceEnd) : runs::kDeletedMarker);
        }
    }
    return true;
}

void cutRuns(Context& cx, ListHead* entry, std::uint32_t len, const Cut* cuts, std::uint32_t n) {
    ListHead out = takeBlock(cx);
    out[0] = 0;
    RunWord* cursor = out + 1;
    RunWord counter = kFirstBlockValues;
    auto pair = [&](std::uint32_t s, std::uint32_t e) {
        appendValue(cx, cursor, counter, static_cast<RunWord>(s));
        appendValue(cx, cursor, counter, static_cast<RunWord>(e));
    };
    RunWord* in = valuesOf(*entry);
    std::uint32_t j = 0; // the first range that may still reach the current run
    for (;;) {
        const std::uint32_t start = readNext(in);
        const std::uint32_t end = readNext(in);
        if (start >= len) break;
        std::uint32_t from = start; // the run's pixels before `from` are cut or copied
        while (j < n && cuts[j].b <= from) ++j;
        while (j < n && cuts[j].a < end) {
            if (cuts[j].a > from) pair(from, cuts[j].a);
            from = cuts[j].b;
            if (from >= end) break; // the range may reach into the next runs
            ++j;
        }
        if (from < end) pair(from, end);
    }
    for (int t = 0; t < 4; ++t) appendValue(cx, cursor, counter, static_cast<RunWord>(len));
    releaseList(cx, *entry);
    *entry = out;
}

} // namespace ny::line
