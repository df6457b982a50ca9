// The despeckle driver: the module's own check of the image and the record, then crop and the
// speck filter in that order.
#pragma once

#include "despeckle/context.h"
#include "frame/call.h"

namespace ny::despeckle {

// Replaces the frame's check-and-lock step: the sizes first, then planes and depth, then the pixel
// address (locking the memory handle when Pixels is null), then the record.
frame::Status checkImage(frame::Call& call);

// The operation on an image that checkImage passed: working values, record normalisation, crop,
// speck filter. The call's context is the driver's own local: the pixel stores of the filters
// cannot reach it, so they keep its fields in registers (read through the entry's context, the
// blank page's fast skip took a fifth longer).
frame::Status runDriver(frame::Call& call);

// The record as the operations read it; `record` points at the caller's bytes, of which only the
// Length word and the fields that Length covers are read.
Settings normaliseRecord(const void* record);

Context workingValues(const ImageDescriptor& image);

} // namespace ny::despeckle
