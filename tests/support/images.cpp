#include "tests/support/images.h"

namespace ny::test {

BitImage::BitImage(int w, int h, bool paper, bool lsb, int s)
    : width(w), height(h), stride(s ? s : (w + 31) / 32 * 4), paperIsOne(paper), lsbFirst(lsb),
      bytes(std::size_t(stride) * h, paper ? 0xFF : 0x00) {}

bool BitImage::ink(int x, int y) const {
    const uint8_t byte = bytes[std::size_t(y) * stride + x / 8];
    const int bit = lsbFirst ? x % 8 : 7 - x % 8;
    return ((byte >> bit) & 1) != (paperIsOne ? 1 : 0);
}

void BitImage::setInk(int x, int y, bool on) {
    uint8_t& byte = bytes[std::size_t(y) * stride + x / 8];
    const uint8_t mask = uint8_t(1 << (lsbFirst ? x % 8 : 7 - x % 8));
    const bool set = on != paperIsOne;
    byte = set ? (byte | mask) : (byte & ~mask);
}

ImageDescriptor BitImage::descriptor(uint32_t xResolution) {
    ImageDescriptor d{};
    d.Width = width;
    d.Height = height;
    d.BytesPerRow = stride;
    d.Planes = 1;
    d.BitsPerPixel = 1;
    d.Pixels = bytes.data();
    d.Rows = uint32_t(height);
    d.XResolution = xResolution;
    d.Size = sizeof d;
    d.LsbFirst = lsbFirst;
    d.PaperIsOne = paperIsOne;
    return d;
}

BitImage BitImage::fromArt(const std::vector<std::string>& rows, bool paperIsOne) {
    BitImage image(rows.empty() ? 0 : int(rows[0].size()), int(rows.size()), paperIsOne);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) image.setInk(x, y, rows[y][x] == '#');
    return image;
}

std::vector<std::string> BitImage::art() const {
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[y][x] = ink(x, y) ? '#' : '.';
    return rows;
}

BitImage randomImage(std::mt19937& rng, int width, int height, double p, bool paperIsOne, bool lsbFirst) {
    BitImage image(width, height, paperIsOne, lsbFirst);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : image.bytes) b = uint8_t(byte(rng));
    std::bernoulli_distribution inkDraw(p);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setInk(x, y, inkDraw(rng));
    return image;
}

} // namespace ny::test
