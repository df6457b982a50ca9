// What NyDspk32 shows of itself, and the record its initialiser copies.
#pragma once

#include "frame/call.h"
#include "nyvorn/despeckle.h"

namespace ny::despeckle {

inline constexpr frame::ModuleInfo kModuleInfo{"NyDspk32.DLL", 2, 30};

// Both operations off, so that the default record changes nothing.
inline constexpr DespeckleParams kDefaultParams{sizeof(DespeckleParams),
                                                0,
                                                0,
                                                0,
                                                0,
                                                /*Reserved*/ 2,
                                                /*Despeckle*/ 0,
                                                /*SpeckMode*/ 1,
                                                /*Crop*/ 0,
                                                /*Units*/ 1,
                                                /*Components*/ 0,
                                                /*SpeckSize*/ 0};

} // namespace ny::despeckle
