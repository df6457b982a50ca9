// Picture files that the image reader's tests make themselves: BMP byte by byte, PNG chunk by
// chunk (zlib for the data), TIFF through libtiff (CCITT group 4 among others).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ny::test {

// PNG and TIFF files are made (and read) only in the Linux build.

// Pixels as colours, top row first: 0x00RRGGBB.
struct Colours {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A bottom-up 1-bit BMP of a black-and-white picture (0x000000 and 0xFFFFFF), with the colour
// table {white, black}.
std::vector<uint8_t> bmp1(const Colours& picture, int dpi);

#ifdef NY_TEST_TIFF_PNG
enum class PngKind { Grey1, Grey8, Palette4, Rgb8, Rgba8 };
// A PNG of the picture (for Grey1 black and white only, for Palette4 at most 16 colours); the
// alpha of Rgba8 is 128 where `alpha` says so, else 255.
std::vector<uint8_t> png(const Colours& picture, PngKind kind, int dpi,
                         const std::vector<bool>* halfAlpha = nullptr);

// A JPEG of the picture, grey or colour, at the resolution and quality (1-100) given.
std::vector<uint8_t> jpeg(const Colours& picture, bool grey, int dpi, int quality);

enum class TiffKind { BilevelG4, BilevelG4MinIsBlack, Grey8, Palette8, RgbLzw };
// Writes a TIFF of the picture; the resolution in dots per centimetre when `centimetres`.
bool tiff(const std::filesystem::path& file, const Colours& picture, TiffKind kind, double dpi,
          bool centimetres);
#endif

} // namespace ny::test
