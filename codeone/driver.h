// The writer's driver: checks, geometry, pixel values, then encoding and painting.
#ifndef NY_CODEONE_DRIVER_H
#define NY_CODEONE_DRIVER_H

#include "frame/call.h"
#include "nyvorn/codeone.h"

namespace ny::codeone {

inline constexpr frame::ModuleInfo kModuleInfo{"Ny5w32.DLL", 2, 27};

inline constexpr CodeOneWriteParams kDefaultParams{
    sizeof(CodeOneWriteParams), 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};

// The image checks that come first: record present, pixels there (locked when only the handle
// is given), sizes, depth and planes.
frame::Status checkImage(frame::Call& call);

// Everything after the image checks: record fields, data, version, placement, then the symbol.
frame::Status writeSymbol(frame::Call& call);

// The size query: the record checked against a 65535 x 65535 image of the caller's resolutions,
// then the symbol's size written into AreaWidth and AreaHeight.
frame::Status symbolSize(const ImageDescriptor* descriptor, CodeOneWriteParams* record);

} // namespace ny::codeone

#endif
