/*
 * Builds one-bit test images from sizes or text art, reads and writes single pixels, and wraps an
 * image and a mode in the descriptor and record that the module takes. Pixel access shares one
 * address rule: row y starts at y * stride, x / 8 picks the byte and lsbFirst the bit order. An
 * image owns its bytes; a descriptor made from it only borrows them.
 */
#include "tests/despeckle/helpers.h"

namespace ny::test {

void setPixel(SpeckImage& image, int x, int y, bool ink) {
    uint8_t& byte = image.bytes[std::size_t(y) * image.stride + x / 8];
    const uint8_t mask = uint8_t(1 << (image.lsbFirst ? x % 8 : 7 - x % 8));
    // The bit is set when ink and paperIsOne differ, so ink on one-valued paper clears it.
    byte = ink != image.paperIsOne ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

bool pixelIsInk(const SpeckImage& image, int x, int y) {
    const uint8_t byte = image.bytes[std::size_t(y) * image.stride + x / 8];
    return ((byte >> (image.lsbFirst ? x % 8 : 7 - x % 8)) & 1) != (image.paperIsOne ? 1 : 0);
}

SpeckImage blankImage(int width, int rows, bool paperIsOne, bool lsbFirst, int extraStride, uint8_t padding) {
    SpeckImage image;
    image.width = width;
    image.stride = (width + 7) / 8 + extraStride;
    image.workRows = rows;
    image.paperIsOne = paperIsOne;
    image.lsbFirst = lsbFirst;
    image.bytes.assign(std::size_t(image.stride) * rows, padding);
    // Only pixels inside the width are written, which leaves `padding` in the tail bits and extra
    // bytes.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) setPixel(image, x, y, false);
    return image;
}

SpeckImage imageFromArt(const std::vector<std::string>& art, bool paperIsOne, bool lsbFirst) {
    // The first row sets the width, so later rows must be at least as long; empty art throws here.
    const int width = int(art.at(0).size());
    // Paper in the bits beyond the width, so that the art is all there is.
    SpeckImage image = blankImage(width, int(art.size()), paperIsOne, lsbFirst, 3, paperIsOne ? 0xFF : 0x00);
    for (int y = 0; y < int(art.size()); ++y)
        for (int x = 0; x < width; ++x) setPixel(image, x, y, art[y][x] == '#');
    return image;
}

std::vector<std::string> artOf(const SpeckImage& image) {
    std::vector<std::string> art;
    for (int y = 0; y < image.workRows; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) row += pixelIsInk(image, x, y) ? '#' : '.';
        art.push_back(row);
    }
    return art;
}

ImageDescriptor describe(SpeckImage& image, uint32_t xResolution) {
    ImageDescriptor d{};
    d.Width = image.width;
    d.Height = image.workRows;
    d.BytesPerRow = image.stride;
    d.Planes = 1;
    d.BitsPerPixel = 1;
    // Valid only while the image lives and its bytes are not reallocated.
    d.Pixels = image.bytes.data();
    d.Rows = uint32_t(image.bytes.size() / image.stride);
    d.XResolution = xResolution | NY_QUIET;
    d.Size = sizeof d;
    d.LsbFirst = image.lsbFirst;
    d.PaperIsOne = image.paperIsOne;
    return d;
}

DespeckleParams speckRecord(int mode) {
    DespeckleParams record;
    NyDspkInit32(&record, sizeof record);
    record.Despeckle = 1;
    record.SpeckMode = uint8_t(mode);
    return record;
}

} // namespace ny::test
