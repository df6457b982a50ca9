// The report box shown at the end of an operation call unless the caller asked for quiet.
#pragma once

#include <cstdint>
#include <string>

#include "frame/call.h"

namespace ny::frame {

// The product's notice lines at the top of every report box.
extern const char* const reportBanner;

// The box text for a status and an elapsed time in milliseconds.
std::string reportText(const ModuleInfo& module, Status status, uint32_t elapsedMs);

// Shows the box when `on`: beep, then a modal box titled "Nyvorn" with the stop icon, owned by
// the active window. The elapsed time is taken in unsigned 32-bit arithmetic, so a wrap of the
// tick counter during the call still gives the right figure.
void report(const ModuleInfo& module, Status status, uint32_t startTick, bool on);

} // namespace ny::frame
