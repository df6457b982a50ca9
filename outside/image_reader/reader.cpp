// Dispatch by the file's signature: "BM" goes to the BMP module's reader, TIFF, PNG, JPEG and PNM
// files to the tool's own decoders.
#include "outside/image_reader/reader.h"

#include <cstdio>
#include <cstring>

#include "bmp/reader.h"
#include "decode/picture.h"
#include "outside/image_reader/output.h"

namespace ny::image_reader {

Format sniff(const uint8_t* head, std::size_t length) {
    switch (nyvorn::decode::sniff(head, length)) {
    case nyvorn::decode::Format::Bmp:
        return Format::Bmp;
    case nyvorn::decode::Format::Tiff:
        return Format::Tiff;
    case nyvorn::decode::Format::Png:
        return Format::Png;
    case nyvorn::decode::Format::Jpeg:
        return Format::Jpeg;
    case nyvorn::decode::Format::Pnm:
        return Format::Pnm;
    default:
        return Format::Unknown;
    }
}

Status readPicture(const char* fileName, bool pixels, ImageDescriptor& image, HeaderBuffer& header) {
    std::memset(&header, 0, sizeof header);
    uint8_t head[16] = {};
    std::size_t got = 0;
    std::string error;
    if (std::FILE* f = nyvorn::decode::openRegularFile(fileName, error)) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    } else {
        return StatusImageCannotOpen;
    }
    switch (sniff(head, got)) {
    case Format::Bmp:
        return bmp::readFile(fileName, pixels, image, header);
    case Format::Tiff:
    case Format::Png:
    case Format::Jpeg:
    case Format::Pnm: {
        Output out(image, header);
        return readDecoded(fileName, pixels, out);
    }
    default:
        return StatusImageUnknownFormat;
    }
}

} // namespace ny::image_reader
