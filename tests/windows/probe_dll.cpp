// A DLL linked as the kit's module DLLs are (ny_windows_dll_runtime), with one routine that uses
// what the runtime keeps per thread: a thread-local counter and an exception thrown and caught.
#include <stdexcept>

namespace {
thread_local long calls = 0;
}

// The number of calls on this thread so far, this one included; -1 if the catch failed.
extern "C" __declspec(dllexport) long probeCall(long value) {
    try {
        if (value >= 0) throw std::runtime_error("probe");
    } catch (const std::runtime_error&) {
        return ++calls;
    }
    return -1;
}
