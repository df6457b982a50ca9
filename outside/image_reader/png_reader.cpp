// PNG pictures through libpng's simplified reading interface, which reports errors in its own
// record instead of jumping out of the caller.
//
// The file's own header chunk tells the kind of picture and its pHYs chunk the resolution (both
// read here by walking the chunks up to the first image data). One-bit grey pictures, and one-bit
// palettes of two colours, come out at 1 bit; other palettes at 8 bits with their colours; other
// grey pictures at 8 bits with a grey ramp; colour at 24 bits (blue, green, red). Transparency is
// composited over white.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "outside/image_reader/output.h"

namespace ny::image_reader {
namespace {

constexpr int ColourTypeGrey = 0, ColourTypePalette = 3, ColourTypeGreyAlpha = 4;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Facts {
    bool ok = false;
    int bitDepth = 0, colourType = 0;
    double xDpi = 0, yDpi = 0;
};

// The header chunk and the resolution, from the chunks before the first image data.
Facts readFacts(const char* fileName) {
    Facts facts;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file) return facts;
    std::FILE* f = file.get();
    uint8_t head[8 + 8 + 13];
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0)
        return facts;
    facts.bitDepth = head[16 + 8];
    facts.colourType = head[16 + 9];
    facts.ok = true;
    if (std::fseek(f, 4, SEEK_CUR) != 0) return facts; // the header chunk's check value
    for (int chunks = 0; chunks < 1000; ++chunks) {
        uint8_t c[8];
        if (std::fread(c, 1, 8, f) != 8) break;
        const uint32_t length = be32(c);
        if (std::memcmp(c + 4, "IDAT", 4) == 0 || length > 0x7FFF'FFFF) break;
        if (std::memcmp(c + 4, "pHYs", 4) == 0 && length == 9) {
            uint8_t p[9];
            if (std::fread(p, 1, 9, f) != 9) break;
            if (p[8] == 1) { // pixels per metre
                facts.xDpi = be32(p) * 0.0254;
                facts.yDpi = be32(p + 4) * 0.0254;
            }
            break;
        }
        if (std::fseek(f, long(length) + 4, SEEK_CUR) != 0) break;
    }
    return facts;
}

struct ImageFree {
    void operator()(png_image* image) const { png_image_free(image); }
};

} // namespace

Status readPng(const char* fileName, bool pixels, Output& out) {
    const Facts facts = readFacts(fileName);
    if (!facts.ok) return StatusImageDamaged;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, fileName)) return StatusImageDamaged;
    std::unique_ptr<png_image, ImageFree> cleanup(&image);

    const bool grey = facts.colourType == ColourTypeGrey || facts.colourType == ColourTypeGreyAlpha;
    const bool palette = facts.colourType == ColourTypePalette;
    const bool oneBit = facts.bitDepth == 1 &&
                        (facts.colourType == ColourTypeGrey || (palette && image.colormap_entries <= 2));
    Layout layout;
    layout.width = image.width;
    layout.height = image.height;
    layout.xDpi = facts.xDpi;
    layout.yDpi = facts.yDpi;
    if (oneBit)
        layout.bitCount = 1, layout.colours = 2;
    else if (grey || palette)
        layout.bitCount = 8, layout.colours = 256;
    else
        layout.bitCount = 24;
    image.format = palette ? PNG_FORMAT_BGR_COLORMAP : grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;

    if (const Status s = out.begin(layout, pixels); s != StatusOk) return s;
    if (grey) out.greyRamp(oneBit ? 2 : 256);
    if (!pixels) {
        out.settlePolarity();
        return StatusOk;
    }

    const png_color white{255, 255, 255};
    const std::size_t width = image.width, height = image.height;
    uint8_t colourMap[256 * 3] = {};
    if (oneBit) {
        // One byte per pixel first, then packed eight to a byte.
        std::vector<uint8_t> bytes(width * height);
        if (!png_image_finish_read(&image, &white, bytes.data(), png_int_32(width),
                                   palette ? colourMap : nullptr))
            return StatusImageDamaged;
        for (std::size_t y = 0; y < height; ++y) {
            const uint8_t* in = bytes.data() + y * width;
            uint8_t* row = out.row(int64_t(y));
            for (std::size_t x = 0; x < width; ++x)
                if (palette ? in[x] != 0 : in[x] >= 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    } else {
        if (!png_image_finish_read(&image, &white, out.row(0), png_int_32(out.stride()),
                                   palette ? colourMap : nullptr))
            return StatusImageDamaged;
    }
    if (palette) {
        for (unsigned i = 0; i < image.colormap_entries && i < 256; ++i)
            out.setColour(int(i), colourMap[3 * i + 2], colourMap[3 * i + 1], colourMap[3 * i]);
    }
    out.settlePolarity();
    out.keep();
    return StatusOk;
}

} // namespace ny::image_reader
