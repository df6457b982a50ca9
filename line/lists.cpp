// Flat and chained run lists: making, appending, releasing and cutting.
//
// Lists grow by appending into fixed blocks, so a list is never copied or resized while it is
// built. Blocks given back during a call go to the front of the free blocks and are reused before
// new pool memory is taken. cutRun rebuilds the one list it changes: it copies the runs before and
// after the cut and the pieces of the runs that the cut splits, and closes with the terminators.
#include "line/lists.h"

#include <cstring>

namespace ny::line {

List makeFlatList(Context& cx, const RunWord* source, std::uint32_t words) {
    std::size_t bytes = std::size_t{words} * sizeof(RunWord);
    if (frame::Memory::tagFor(bytes) == kBlockTag) bytes += 4; // never mistaken for a list block
    auto* list = static_cast<List>(cx.alloc(bytes));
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

void startLists(Context& cx, std::uint32_t n, List* heads, RunWord** cursors) {
    for (std::uint32_t i = 0; i < n; ++i) {
        List list = takeBlock(cx);
        list[0] = kFirstBlockValues;
        heads[i] = list;
        cursors[i] = list + 1;
    }
}

void releaseList(Context& cx, List list) {
    if (frame::Memory::blockSize(list) != kBlockTag) return;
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

void cutRun(Context& cx, List* entry, std::uint32_t len, std::uint32_t a, std::uint32_t b) {
    List out = takeBlock(cx);
    out[0] = 0;
    RunWord* cursor = out + 1;
    RunWord counter = kFirstBlockValues;
    auto pair = [&](std::uint32_t s, std::uint32_t e) {
        appendValue(cx, cursor, counter, static_cast<RunWord>(s));
        appendValue(cx, cursor, counter, static_cast<RunWord>(e));
    };
    RunWord* in = valuesOf(*entry);
    for (;;) {
        const std::uint32_t start = readNext(in);
        const std::uint32_t end = readNext(in);
        if (start >= len) break;
        if (end <= a || start >= b) {
            pair(start, end);
        } else {
            if (start < a) pair(start, a);
            if (end > b) pair(b, end);
        }
    }
    for (int t = 0; t < 4; ++t) appendValue(cx, cursor, counter, static_cast<RunWord>(len));
    releaseList(cx, *entry);
    *entry = out;
}

} // namespace ny::line
