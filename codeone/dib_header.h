// The headers of the DIB form: a 40-byte info header or a 12-byte core header, followed by
// its colour table (or, for 16 and 32 bits with bit fields, three channel masks).
#ifndef NY_CODEONE_DIB_HEADER_H
#define NY_CODEONE_DIB_HEADER_H

#include "frame/call.h"
#include "frame/dib.h"

#include <cstdint>

namespace ny::codeone {

// Whether the writer can address the pixels of a DIB of this header: uncompressed 1, 4, 8 and
// 24 bits, and 16 and 32 bits uncompressed or with masks (not with a core header).
inline bool depthSupported(const frame::DibHeader& d) {
    switch (d.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
        return d.compression == frame::BiRgb;
    case 16:
    case 32:
        return !d.core() && (d.compression == frame::BiRgb || d.compression == frame::BiBitfields);
    default:
        return false;
    }
}

// The DIB form's working descriptor: sizes from the header, rows padded to 32 bits, pixels,
// handle, resolutions and bit order from the caller's descriptor, polarity of 1-bit pictures
// from the colour table.
frame::Status dibImage(frame::Call& call, const ImageDescriptor& caller);

} // namespace ny::codeone

#endif
