// Dispatch by the file's signature: "BM" goes to the BMP module's reader, "II*\0" and "MM\0*" to
// the TIFF decoder, the eight-byte PNG signature to the PNG decoder, the start-of-image marker
// FF D8 FF to the JPEG decoder.
#include "outside/image_reader/reader.h"

#include <cstdio>
#include <cstring>

#include "bmp/reader.h"
#include "outside/image_reader/output.h"

namespace ny::image_reader {

Format sniff(const uint8_t* head, std::size_t length) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 2 && head[0] == 'B' && head[1] == 'M') return Format::Bmp;
    if (length >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                        (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
        return Format::Tiff;
    if (length >= 8 && std::memcmp(head, png, 8) == 0) return Format::Png;
    if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::Jpeg;
    return Format::Unknown;
}

Status readPicture(const char* fileName, bool pixels, ImageDescriptor& image, HeaderBuffer& header) {
    std::memset(&header, 0, sizeof header);
    uint8_t head[8] = {};
    std::size_t got = 0;
    if (std::FILE* f = std::fopen(fileName, "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    } else {
        return StatusImageCannotOpen;
    }
    switch (sniff(head, got)) {
    case Format::Bmp:
        return bmp::readFile(fileName, pixels, image, header);
    case Format::Tiff: {
        Output out(image, header);
        return readTiff(fileName, pixels, out);
    }
    case Format::Png: {
        Output out(image, header);
        return readPng(fileName, pixels, out);
    }
    case Format::Jpeg: {
        Output out(image, header);
        return readJpeg(fileName, pixels, out);
    }
    default:
        return StatusImageUnknownFormat;
    }
}

} // namespace ny::image_reader
