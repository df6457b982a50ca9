// The despeckle driver: the module's own check of the image and the record, then crop and the
// speck filter in that order.
#pragma once

#include "despeckle/context.h"
#include "frame/call.h"

namespace ny::despeckle {

// Replaces the frame's check-and-lock step: the sizes first, then planes and depth, then the pixel
// address (locking the memory handle when Pixels is null), then the record. Once all have passed,
// fills the call's context: the working values and the normalised record.
frame::Status checkImage(frame::Call& call, Context& context);

// The operation on an image that checkImage passed: crop, speck filter.
frame::Status runDriver(frame::Call& call, Context& context);

// The record as the operations read it; `record` points at the caller's bytes, of which only the
// Length word and the fields that Length covers are read.
Settings normaliseRecord(const void* record);

Context workingValues(const ImageDescriptor& image);

} // namespace ny::despeckle
