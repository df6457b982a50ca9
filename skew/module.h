// What NySkew32 shows of itself in its report box.
#pragma once

#include "frame/call.h"

namespace ny::skew {
inline constexpr frame::ModuleInfo kModuleInfo{"NySkew32.DLL", 2, 10};
}
