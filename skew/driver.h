// The NySkew32 driver: its own check-and-convert step and the operation around the three steps.
#pragma once

#include "frame/call.h"
#include "skew/context.h"

namespace ny::skew {

// The module's check: the working descriptor and the record in a fixed order, the pixels locked
// when only a handle was given, and the context filled with the choices and lengths converted into
// pixels. Runs again without harm: the lock is taken once.
frame::Status prepareSkew(frame::Call& call, Context& c);

// The operation on the context prepareSkew filled: detect, register, straighten as the record
// asks, then the measured pair into the record. In the DIB form bottom-up rows are turned top-down
// around the steps.
frame::Status runSkew(frame::Call& call, Context& c);

// The measured pair into SkewDx and SkewDy of the record, in the record's units.
void writeBackSkew(SkewParams& record, const Context& c);

// The steps of the operation (registration and the margin method live in their own files).
void detectSkew(Context& c);
frame::Status registerPage(Context& c);
void detectSkewFromMargin(Context& c);

} // namespace ny::skew
