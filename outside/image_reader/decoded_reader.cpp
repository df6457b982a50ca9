// TIFF, PNG, JPEG and PNM pictures through the tool's decoders (decode/), laid out as a BMP read
// lays them out. The decoders keep palettes here, as a device-independent bitmap does, and refuse
// a picture whose rows would not fit the largest block before they take its memory.
#include <cstring>

#include "decode/picture.h"
#include "outside/image_reader/output.h"

namespace ny::image_reader {
namespace {

namespace d = nyvorn::decode;

// The reader's status for a decoder's error: the message says whether the size or the kind of
// picture was refused; anything else is a damaged file (the file itself opened, readPicture saw
// its first bytes).
Status statusOf(const std::string& error) {
    if (error.find(d::kOverTheLimit) != std::string::npos) return StatusImageTooLarge;
    if (error.find(d::kKindNotRead) != std::string::npos) return StatusImageUnsupported;
    if (error.find("could not be opened") != std::string::npos) return StatusImageCannotOpen;
    return StatusImageDamaged;
}

} // namespace

Status readDecoded(const char* fileName, bool pixels, Output& out) {
    const d::Format format = d::sniffFile(fileName);
    if (!d::formatAvailable(format)) return StatusImageUnsupported;
    d::DecodeOptions options;
    options.keepPalette = true;
    options.maxBytes = NY_IMAGE_MAX_BYTES;
    std::string error;
    auto source = d::openPictureFile(fileName, format, options, error);
    if (!source) return statusOf(error);
    d::Picture picture;
    if (!source->next(picture, error)) return error.empty() ? Status(StatusImageDamaged) : statusOf(error);
    // TIFF and PNG bilevel pictures come out with the colour table {black, white} (a set bit is
    // white), PBM ones with {white, black}, as the decoder gives them (a set bit is ink).
    const bool whiteIsSet = picture.bitsPerPixel == 1 && picture.palette.empty() &&
                            (format == d::Format::Tiff || format == d::Format::Png);
    Layout layout;
    layout.width = picture.width, layout.height = picture.height;
    layout.bitCount = picture.bitsPerPixel;
    layout.colours = !picture.palette.empty()    ? int(picture.palette.size())
                     : picture.bitsPerPixel == 1 ? 2
                     : picture.bitsPerPixel == 8 ? 256
                                                 : 0;
    layout.xDpi = picture.xDpi, layout.yDpi = picture.yDpi;
    if (const Status s = out.begin(layout, pixels); s != StatusOk) return s;
    if (!picture.palette.empty()) {
        for (std::size_t i = 0; i < picture.palette.size(); ++i) {
            const uint32_t c = picture.palette[i];
            out.setColour(int(i), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
    } else if (picture.bitsPerPixel == 1) {
        out.setColour(whiteIsSet ? 1 : 0, 255, 255, 255);
        out.setColour(whiteIsSet ? 0 : 1, 0, 0, 0);
    } else if (picture.bitsPerPixel == 8) {
        out.greyRamp(256);
    }
    out.settlePolarity();
    if (!pixels) return StatusOk;
    const std::size_t bytes = std::size_t(picture.stride);
    const int tail = picture.width % 8, used = (picture.width + 7) / 8;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = out.row(y);
        const uint8_t* in = picture.row(y);
        if (!whiteIsSet) {
            std::memcpy(row, in, bytes);
            continue;
        }
        for (int i = 0; i < used; ++i) row[i] = uint8_t(~in[i]);
        // The bits behind the last pixel stay clear (the block is zero-filled), as a BMP read
        // leaves them.
        if (tail) row[used - 1] &= uint8_t(0xFF00 >> tail);
    }
    out.keep();
    return StatusOk;
}

} // namespace ny::image_reader
