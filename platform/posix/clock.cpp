// Tick count, multiply-divide and the scripted failures of tests.
#include <chrono>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/faults.h"

namespace ny::platform {
namespace {

struct ScriptedClock {
    bool enabled = false;
    uint32_t next = 0;
    uint32_t step = 0;
};
// Both are per thread, so a script has to be set on the thread that makes the calls.
thread_local ScriptedClock scripted;
thread_local long faultCountdown[NyFaultKinds] = {};

} // namespace

uint32_t tickCount() {
    if (scripted.enabled) {
        // Start 100 and step 5 give 100, 105, 110; the sum wraps at 2^32 like the real count.
        uint32_t now = scripted.next;
        scripted.next += scripted.step;
        return now;
    }
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t product = int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    uint64_t divisor = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
    // Rounding works on magnitudes: -7 * 1 / 2 gives (7 + 1) / 2 = 4, then -4.
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    // A negative result may reach 2^31, one more than a positive one.
    if (quotient > (negative ? 0x8000'0000ull : 0x7FFF'FFFFull)) return -1;
    return negative ? static_cast<int32_t>(-int64_t(quotient)) : static_cast<int32_t>(quotient);
}

namespace posix {

bool injectFault(int kind) {
    long& n = faultCountdown[kind];
    if (n <= 0) return false;
    // A countdown of 3 lets two calls pass and fails the third; it then rests at 0, which means
    // off.
    return --n == 0;
}

void failAfter(int kind, long n) {
    if (kind >= 0 && kind < NyFaultKinds) faultCountdown[kind] = n;
}

void setClock(uint32_t start, uint32_t step, bool enabled) {
    scripted = {enabled, start, step};
}

} // namespace posix
} // namespace ny::platform
