// Pixel values of the two colours. Palette images take the indices of the nearest palette entries;
// direct-colour images take the colours in the pixel's own layout: a 32-bit pixel is blue, green,
// red, 0 in memory, the order of the 24-bit pixel with one more byte, and a 16-bit pixel is 5-5-5
// unless the header gives masks.
#include "stamp/colours.h"

#include <cstring>

#include "frame/dib.h"
#include "frame/units.h"

namespace ny::stamp {
namespace {

const uint8_t* afterHeader(const NyBitmapInfoHeader& header) {
    return reinterpret_cast<const uint8_t*>(&header) + sizeof(NyBitmapInfoHeader);
}

} // namespace

bool dibReadable(const NyBitmapInfoHeader& header) {
    if (header.biCompression == frame::BiRgb) return true;
    return header.biCompression == frame::BiBitfields && (header.biBitCount == 16 || header.biBitCount == 32);
}

uint32_t pixelOf(uint32_t colour, int bits, const uint32_t* masks) {
    return frame::directPixel(colour, bits, masks);
}

PixelValues descriptorValues(const ImageDescriptor& image, uint32_t textColour, uint32_t backColour) {
    const NyRgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0};
    NyRgbQuad palette[2] = {black, white};
    if (!image.PaperIsOne) palette[0] = white, palette[1] = black;
    const frame::ColourPair pair = frame::nearestColours(palette, 2, textColour, backColour);
    return {pair.dark, pair.light};
}

PixelValues dibValues(const NyBitmapInfoHeader& header, uint32_t textColour, uint32_t backColour) {
    const int bits = header.biBitCount;
    if (bits == 1 || bits == 4 || bits == 8) {
        const uint32_t full = 1u << bits;
        const uint32_t used = header.biClrUsed && header.biClrUsed <= full ? header.biClrUsed : full;
        NyRgbQuad palette[256];
        std::memcpy(palette, afterHeader(header), used * sizeof(NyRgbQuad));
        // Entries the table does not have copy entry 0: a tie goes to the lower index, so they never win.
        for (uint32_t i = used; i < full; ++i) palette[i] = palette[0];
        const frame::ColourPair pair = frame::nearestColours(palette, full, textColour, backColour);
        return {pair.dark, pair.light};
    }
    uint32_t masks[3];
    const bool bitfields = header.biCompression == frame::BiBitfields;
    if (bitfields) std::memcpy(masks, afterHeader(header), sizeof masks);
    return {pixelOf(textColour, bits, bitfields ? masks : nullptr),
            pixelOf(backColour, bits, bitfields ? masks : nullptr)};
}

} // namespace ny::stamp
