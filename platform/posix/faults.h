// Scripted failures for tests: the n-th following call of a kind fails. Per thread, so that a
// test that scripts a failure affects only the calls it makes itself.
#pragma once

#include "nyvorn/platform.h"

namespace ny::platform::posix {

// True when the call of this kind that is being made now is the one scripted to fail.
bool injectFault(int kind);
void setLastError(uint32_t code);

inline constexpr uint32_t ErrorNotEnoughMemory = 8;
inline constexpr uint32_t ErrorInvalidHandle = 6;
inline constexpr uint32_t ErrorNotLocked = 158;

} // namespace ny::platform::posix
