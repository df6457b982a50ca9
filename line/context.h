// The state of one line removal call: its working memory and the free lists that recycle the
// fixed-size records inside the call. Nothing of it outlives the call, and no two calls share one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/pool.h"
#include "runs/runs.h"

namespace ny::line {

using runs::RunWord;

// Thrown when the pool could not deliver a block (the pool has reported it); the driver catches
// it, leaves the pixels untouched and returns StatusNoMemory.
struct OutOfMemory {};

struct LineObject;

// One candidate run of the row being grouped (or of the row before it).
struct RunRecord {
    std::uint16_t start, end; // first and last pixel (inclusive)
    LineObject* object;       // the object the run belongs to
    RunRecord* next;          // next run of the same row
};

// A piece of one row (or column) that belongs to an object and is to be erased.
struct Segment {
    std::uint16_t start, end, row; // start ... end inclusive
    Segment* prev;
    Segment* next;
};

// Pixels x0 ... x1 of rows y0 ... y1 (inclusive). The last fields serve the row index that
// buildRectangles keeps (rectangles.cpp).
struct Rectangle {
    std::uint16_t x0, x1, y0, y1;
    Rectangle* prev;
    Rectangle* next;
    // Trees of the rectangles of equal y0 and of equal y1, and when it joined the list.
    Rectangle* topLeft = nullptr;
    Rectangle* topRight = nullptr;
    Rectangle* bottomLeft = nullptr;
    Rectangle* bottomRight = nullptr;
    std::uint32_t order = 0;
};

// A connected group of candidate runs.
struct LineObject {
    std::uint16_t x0, x1;    // smallest start, largest end (inclusive)
    std::uint16_t y0, y1;    // first and last row
    std::uint16_t length;    // x1 - x0 + 1
    std::uint16_t thickness; // y1 - y0 + 1
    std::uint16_t mark;      // kNoMark, kCrossing or kLong
    Segment* segments;       // newest first
    Segment* lastSegment;    // the oldest, so that merging appends in constant time
    Rectangle* rectangles;
    LineObject* prev;
    LineObject* next;
    LineObject* mergedInto = nullptr; // while grouping: the object this one was merged into
};

// A stroke kept across a line: its edges at the row next to the line and their steps per row.
struct StrokeRecord {
    float left, right, leftStep, rightStep;
    StrokeRecord* next;
};

// Records given back during a call, reused before new pool memory is taken; linked through their
// `next` field.
template <class T>
struct FreeList {
    T* head = nullptr;
    void give(T* record) {
        record->next = head;
        head = record;
    }
};

class Context {
  public:
    frame::Pool pool;
    RunWord* freeBlocks = nullptr; // list blocks given back, linked through their link words
    FreeList<RunRecord> runs;
    FreeList<LineObject> objects;
    FreeList<Segment> segments;
    FreeList<Rectangle> rectangles;
    FreeList<StrokeRecord> strokes;

    // A pool block of n bytes; throws OutOfMemory when there is none.
    void* alloc(std::size_t n) {
        void* block = pool.poolAlloc(n);
        if (!block) throw OutOfMemory{};
        return block;
    }

    template <class T>
    T* allocArray(std::size_t count) {
        return static_cast<T*>(alloc(count * sizeof(T)));
    }

    // A record from its free list, else from the pool; its fields are left for the caller to set.
    template <class T>
    T* take(FreeList<T>& list) {
        T* record = list.head;
        if (record)
            list.head = record->next;
        else
            record = static_cast<T*>(alloc(sizeof(T)));
        return record;
    }
};

} // namespace ny::line
