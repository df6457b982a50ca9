// Reading a picture file of any kind the reader knows into a descriptor, a header buffer and a
// pixel block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nyvorn/image_reader.h"

namespace ny::image_reader {

using Status = uint32_t;

enum class Format { Unknown, Bmp, Tiff, Png, Jpeg, Pnm };

// The kind of file from its first bytes (at least 8 are needed to tell every kind apart), as the
// tool's decoders tell it (decode/picture.h).
Format sniff(const uint8_t* head, std::size_t length);

// Reads `fileName` into `image` and `header` (both cleared first); with `pixels` the picture goes
// into a new locked block that the descriptor names. On failure the descriptor holds no memory.
Status readPicture(const char* fileName, bool pixels, ImageDescriptor& image, HeaderBuffer& header);

} // namespace ny::image_reader
