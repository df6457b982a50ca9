// The thread-local variables of the C++ runtime linked into each module DLL, kept for as long as
// the DLL is loaded and released when it is unloaded.
//
// The compiler keeps thread-local variables (those of the runtime's exception handling among them)
// in emulated storage: each variable has a control record, and the runtime finds the calling
// thread's copy through __emutls_get_address. The runtime's own version of that routine takes a
// system TLS index the first time it runs and never gives it back, so a host that loads and
// unloads a module DLL would lose an index every time, and once the system's indexes are spent
// the next load would abort the host. This file defines the two routines itself, so the runtime's
// version stays out of the DLL: one TLS index holds each thread's copies, a thread's copies go
// when the thread ends (DllMain), and the index and every copy go when the DLL is unloaded, with
// the runtime's reserve for exceptions thrown when memory is short. (The DLLs link the runtime
// built on the system's own threads, cmake/Nyvorn.cmake: the POSIX-threads one also keeps a TLS
// index and a record per thread of its own, for good.)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Releases the runtime's reserve for exceptions thrown when memory is short, which it otherwise
// keeps for good.
namespace __gnu_cxx {
void __freeres();
}

namespace {

// The control record the compiler emits for every thread-local variable (its layout is the
// compiler's; the index field is 0 until the variable first gets one).
struct VariableRecord {
    std::uintptr_t size;
    std::uintptr_t align;
    std::atomic<std::uintptr_t> index; // 1-based, 0 while unassigned
    void* initialValue;                // the bytes a new copy starts with, or null for zeros
};

// One thread's copies, in a list of every thread's so that unloading can release them all.
struct ThreadCopies {
    ThreadCopies* previous;
    ThreadCopies* next;
    std::size_t capacity;
    void** copies; // by index - 1; each points into a block whose start is stored just before it
};

// Guards the index count and the list. Held only briefly (a variable's first use, a thread's
// first use and end), so a spin that yields is enough and needs no initialisation.
std::atomic_flag locked = ATOMIC_FLAG_INIT;
struct Lock {
    Lock() {
        while (locked.test_and_set(std::memory_order_acquire)) Sleep(0);
    }
    ~Lock() { locked.clear(std::memory_order_release); }
};

std::atomic<DWORD> slot{TLS_OUT_OF_INDEXES};
std::uintptr_t indexesGiven = 0;
ThreadCopies* threads = nullptr;

// The TLS index, taken at the first use; TLS_OUT_OF_INDEXES when the system has none left.
DWORD threadSlot() {
    DWORD s = slot.load(std::memory_order_acquire);
    if (s != TLS_OUT_OF_INDEXES) return s;
    Lock lock;
    s = slot.load(std::memory_order_relaxed);
    if (s == TLS_OUT_OF_INDEXES) {
        s = TlsAlloc();
        slot.store(s, std::memory_order_release);
    }
    return s;
}

void* newCopy(const VariableRecord& variable) {
    const std::uintptr_t align = variable.align > sizeof(void*) ? variable.align : sizeof(void*);
    void* block = std::malloc(sizeof(void*) + align - 1 + variable.size);
    if (!block) return nullptr;
    auto at = (reinterpret_cast<std::uintptr_t>(block) + sizeof(void*) + align - 1) & ~(align - 1);
    void* copy = reinterpret_cast<void*>(at);
    static_cast<void**>(copy)[-1] = block;
    if (variable.initialValue)
        std::memcpy(copy, variable.initialValue, variable.size);
    else
        std::memset(copy, 0, variable.size);
    return copy;
}

void releaseCopies(ThreadCopies* thread) {
    for (std::size_t i = 0; i < thread->capacity; ++i)
        if (thread->copies[i]) std::free(static_cast<void**>(thread->copies[i])[-1]);
    std::free(thread->copies);
    std::free(thread);
}

// The calling thread's copies, with room for index; null when memory or TLS indexes are spent.
ThreadCopies* copiesWithRoomFor(std::uintptr_t index) {
    const DWORD s = threadSlot();
    if (s == TLS_OUT_OF_INDEXES) return nullptr;
    auto* thread = static_cast<ThreadCopies*>(TlsGetValue(s));
    if (!thread) {
        thread = static_cast<ThreadCopies*>(std::calloc(1, sizeof(ThreadCopies)));
        if (!thread) return nullptr;
        Lock lock;
        thread->next = threads;
        if (threads) threads->previous = thread;
        threads = thread;
        TlsSetValue(s, thread);
    }
    if (index > thread->capacity) {
        const std::size_t capacity = index + 16;
        auto* copies = static_cast<void**>(std::realloc(thread->copies, capacity * sizeof(void*)));
        if (!copies) return nullptr;
        std::memset(copies + thread->capacity, 0, (capacity - thread->capacity) * sizeof(void*));
        thread->copies = copies;
        thread->capacity = capacity;
    }
    return thread;
}

// A thread that ends takes its copies with it.
void threadEnds() {
    const DWORD s = slot.load(std::memory_order_acquire);
    if (s == TLS_OUT_OF_INDEXES) return;
    auto* thread = static_cast<ThreadCopies*>(TlsGetValue(s));
    if (!thread) return;
    {
        Lock lock;
        if (thread->previous) thread->previous->next = thread->next;
        if (thread->next) thread->next->previous = thread->previous;
        if (threads == thread) threads = thread->next;
    }
    TlsSetValue(s, nullptr);
    releaseCopies(thread);
}

// Constructed before every other static object of the DLL, so destroyed after all of them (after
// DllMain has seen the DLL unloaded): no destructor can still need a copy once it is gone.
struct ReleasedAtUnload {
    ReleasedAtUnload() { threadSlot(); }
    ~ReleasedAtUnload() {
        Lock lock;
        while (ThreadCopies* thread = threads) {
            threads = thread->next;
            releaseCopies(thread);
        }
        const DWORD s = slot.exchange(TLS_OUT_OF_INDEXES);
        if (s != TLS_OUT_OF_INDEXES) TlsFree(s);
        __gnu_cxx::__freeres();
    }
};
__attribute__((init_priority(101))) ReleasedAtUnload releasedAtUnload;

} // namespace

extern "C" {

void* __emutls_get_address(VariableRecord* variable) {
    std::uintptr_t index = variable->index.load(std::memory_order_acquire);
    if (index == 0) {
        Lock lock;
        index = variable->index.load(std::memory_order_relaxed);
        if (index == 0) variable->index.store(index = ++indexesGiven, std::memory_order_release);
    }
    ThreadCopies* thread = copiesWithRoomFor(index);
    // Without memory for a thread's copy the runtime cannot go on, as with its own version.
    if (!thread) std::abort();
    void*& copy = thread->copies[index - 1];
    if (!copy && !(copy = newCopy(*variable))) std::abort();
    return copy;
}

// For variables that several files define in common: the largest size and alignment win.
void __emutls_register_common(VariableRecord* variable, std::uintptr_t size, std::uintptr_t align,
                              void* initialValue) {
    if (variable->size < size) {
        variable->size = size;
        variable->initialValue = nullptr;
    }
    if (variable->align < align) variable->align = align;
    if (initialValue && size == variable->size) variable->initialValue = initialValue;
}

// A DLL that cannot hold thread-local variables refuses to load, rather than failing in a call.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return threadSlot() != TLS_OUT_OF_INDEXES;
    if (reason == DLL_THREAD_DETACH) threadEnds();
    return TRUE;
}
}
