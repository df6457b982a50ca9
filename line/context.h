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

class Context {
  public:
    frame::Memory pool;
    RunWord* freeBlocks = nullptr; // list blocks given back, linked through their link words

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
};

} // namespace ny::line
