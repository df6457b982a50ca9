// Checks and facts about images that several modules share.
#pragma once

#include <cstdint>

#include "frame/call.h"
#include "frame/dib.h"

namespace ny::frame {

// The common check-and-lock step: descriptor and record present, one plane, one bit per pixel,
// then the memory handle locked when no pixel address was given, and its block checked for the
// Height rows (checkBlock) when the rows hold the width; the operation refuses those that do not.
Status validateImage(Call& call);

// The pixel block's check, which every module makes once its own checks have settled the rows it
// will touch: when the pixels come from the MemoryHandle the call locked, its block must hold
// `rows` rows of BytesPerRow bytes, or the call ends with StatusBlockTooSmall before any pixel is
// read. An address the caller gave has no size to check; an image without pixels to touch (no
// width or no rows) needs no block.
Status checkBlock(const Call& call, int64_t rows);

// The working descriptor of a device-dependent bitmap: its sizes, rows, planes and depth as the
// platform describes them, the resolutions from the caller's descriptor without their flag bits,
// and paper as 1 (a monochrome device-dependent bitmap stores paper as 1); no pixel address.
ImageDescriptor bitmapDescriptor(const platform::BitmapRecord& record, const ImageDescriptor& caller);

// PaperIsOne of a 1-bit device-independent picture from its colour table (the entries right
// behind the 40-byte header): 0 when entry 0 is white or entry 1 is black, 1 otherwise.
uint8_t paperIsOneFromColourTable(const NyRgbQuad table[2]);

// The paper byte of an image: 0xFF when a set bit is paper.
inline uint8_t paperByte(const ImageDescriptor& image) {
    return image.PaperIsOne ? 0xFF : 0x00;
}

// Whether the caller asked for the report box: the Quiet bit of its XResolution is clear.
inline bool reportWanted(const ImageDescriptor& caller) {
    return !(caller.XResolution & NY_QUIET);
}

// Bytes that hold the pixels of one row.
inline int32_t rowBytes(const ImageDescriptor& image) {
    return static_cast<int32_t>((int64_t(image.Width) * image.BitsPerPixel + 7) / 8);
}

// Whether a row of BytesPerRow bytes holds Width pixels of BitsPerPixel bits.
inline bool rowsHoldWidth(const ImageDescriptor& image) {
    return image.BytesPerRow >= rowBytes(image);
}

} // namespace ny::frame
