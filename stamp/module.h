// What NyStmp32 shows of itself in its report box, and its default record.
#pragma once

#include "frame/call.h"
#include "nyvorn/stamp.h"

namespace ny::stamp {

inline constexpr frame::ModuleInfo kModuleInfo{"NyStmp32.DLL", 1, 64};

inline constexpr StampParams kDefaultParams{
    sizeof(StampParams), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, 0x000000, 0xFFFFFF};

} // namespace ny::stamp
