// The decoder for each format this build has.
#include "decode/decoders.h"
#include "decode/picture.h"

namespace nyvorn::decode {

bool formatAvailable(Format format) {
    return format != Format::Unknown;
}

std::unique_ptr<PictureSource> openPictureFile(const std::string& path, Format format,
                                               const DecodeOptions& options, std::string& error) {
    switch (format) {
    case Format::Tiff:
        return openTiffFile(path, options, error);
    case Format::Png:
        return openPngFile(path, options, error);
    case Format::Jpeg:
        return openJpegFile(path, options, error);
    case Format::Pnm:
        return openPnmFile(path, options, error);
    default:
        error = path + ": not a TIFF, PNG, JPEG or PNM file";
        return nullptr;
    }
}

int countPictures(const std::string& path, Format format) {
    if (format == Format::Tiff) return countTiffPictures(path);
    return format == Format::Unknown ? 0 : 1;
}

} // namespace nyvorn::decode
