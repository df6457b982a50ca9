// The line removal operation behind the three entry forms.
#pragma once

#include "frame/call.h"
#include "line/passes.h"

namespace ny::line {

// Removes the lines from the image in place as the record says. The image has passed
// validateImage (one plane, one bit per pixel, Pixels set when it had a handle). Returns 0, or
// StatusLineTooLarge / StatusNoImage / StatusNoMemory with the pixels unchanged.
frame::Status removeLines(const ImageDescriptor& image, const void* record, PassReport* report = nullptr);

} // namespace ny::line
