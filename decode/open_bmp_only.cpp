// The Windows build decodes BMP files only (through the BMP reader); PNM needs no library and stays.
#include "decode/decoders.h"
#include "decode/picture.h"

namespace nyvorn::decode {

bool formatAvailable(Format format) {
    return format == Format::Bmp || format == Format::Pnm;
}

std::unique_ptr<PictureSource> openPictureFile(const std::string& path, Format format,
                                               const DecodeOptions& options, std::string& error) {
    if (format == Format::Pnm) return openPnmFile(path, options, error);
    error = path + ": " + formatName(format) + " files need the Linux build";
    return nullptr;
}

int countPictures(const std::string& path, Format format) {
    return format == Format::Bmp || format == Format::Pnm ? 1 : 0;
}

} // namespace nyvorn::decode
