// The hooks through which a test program reaches the platform code of every module it loads.
//
// Each module DLL carries its own copy of this platform code, so a test cannot script a failure
// or count memory blocks by setting a variable in one copy. Instead a test program exports one
// TestSeam record under the name "NyTestSeam"; in the module DLLs the suite runs every copy
// looks the record up in the program that started the process and, when it is there, asks it
// whether a call is scripted to fail, what the scripted clock says, tells it about every block
// and bitmap made and released, and tells it before each message box is shown (so that the test
// program can hook the box on that thread). Which testSeam() a DLL gets is decided when it is
// linked: the DLLs the suite runs get the look-up (test_seam.cpp), the release DLLs that hosts get
// one without any (no_test_seam.cpp), so that no host program can take over their failures or
// their clock by exporting that name.
#pragma once

#include <cstdint>

#include "nyvorn/platform.h" // the fault kinds

namespace ny::platform::win32 {

enum class Counted { MemoryBlock = 0, Bitmap = 1 };

struct TestSeam {
    uint32_t size;                            // sizeof(TestSeam), for the look-up to check
    bool (*fail)(int kind);                   // true: the call of this kind being made now fails
    bool (*clock)(uint32_t* now);             // true: *now is the scripted tick count
    void (*counted)(Counted what, int delta); // +1 made, -1 released
    void (*beforeBox)();                      // a message box is about to be shown on this thread
};

// The test program's record, or null when the program offers none (always null in a release DLL).
const TestSeam* testSeam();

inline bool scriptedFailure(int kind) {
    const TestSeam* seam = testSeam();
    return seam && seam->fail(kind);
}

inline void count(Counted what, int delta) {
    if (const TestSeam* seam = testSeam()) seam->counted(what, delta);
}

} // namespace ny::platform::win32
