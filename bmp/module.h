// What Ny1bmp32 shows of itself in its report box.
#pragma once

#include "frame/call.h"

namespace ny::bmp {
inline constexpr frame::ModuleInfo kModuleInfo{"NY1BMP32.DLL", 1, 20};
}
