// The stamp driver: validation and preparation, measuring, drawing, and the write-back of the
// text box, for the three entry forms.
#pragma once

#include "frame/call.h"
#include "platform/platform.h"
#include "stamp/text_service.h"

namespace ny::stamp {

// NyStamp32 and NyStampDIB32: RenderAndTransfer into the pixels the call addresses.
frame::Status stampPixels(frame::Call& call, const TextService& text);

// NyStampBitmap32: DrawDirect, the platform's text output straight into the bitmap.
frame::Status stampBitmap(frame::Call& call, platform::BitmapHandle bitmap, const TextService& text);

} // namespace ny::stamp
