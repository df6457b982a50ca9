// A build without libtiff, libpng and libjpeg (the Windows build) knows TIFF, PNG and JPEG files by
// their signature but cannot decode them.
#include "outside/image_reader/output.h"

namespace ny::image_reader {

Status readTiff(const char*, bool, Output&) {
    return StatusImageUnsupported;
}

Status readPng(const char*, bool, Output&) {
    return StatusImageUnsupported;
}

Status readJpeg(const char*, bool, Output&) {
    return StatusImageUnsupported;
}

} // namespace ny::image_reader
