// The table of status meanings behind NyStatusText.
#pragma once

#include <cstdint>

namespace ny::status {

// The meaning of a module's status (see include/nyvorn/status.h for the rules); never null.
const char* meaning(const char* module, uint32_t status);

} // namespace ny::status
