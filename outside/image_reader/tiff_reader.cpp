// TIFF pictures through libtiff: the first image of the file.
//
// Bilevel pictures (one sample of one bit, the usual form of scanned documents, CCITT group 4
// included) are read scanline by scanline straight into the block and come out at 1 bit, with
// white as a set bit whatever the file's photometric interpretation says. Palette and grey
// pictures are read by scanline too and widened to one byte per pixel; everything else (colour,
// tiles, separate planes, 16-bit samples of colour, CMYK, YCbCr) goes through libtiff's RGBA
// reader and becomes 24 bits, composited over white as the tool composites it (decode/alpha.h). The decoder's
// messages go to a handler of this call only, so that nothing is printed and no global state of the library
// changes.
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "decode/alpha.h"
#include "outside/image_reader/output.h"

namespace ny::image_reader {
namespace {

int silent(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: nothing reaches the library's global handlers
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

TIFF* openQuietly(const char* fileName) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silent, nullptr);
    TIFF* t = TIFFOpenExt(fileName, "r", options);
    TIFFOpenOptionsFree(options);
    return t;
}

double dotsPerInch(TIFF* t, ttag_t tag) {
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(t, tag, &resolution)) return 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) return resolution * 2.54;
    return unit == RESUNIT_INCH ? resolution : 0;
}

// Clears the bits behind the last pixel of a 1-bit row.
void clearTail(uint8_t* row, uint32_t width) {
    if (width % 8) row[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
}

Status readBilevel(TIFF* t, uint32_t width, uint32_t height, bool minIsWhite, Output& out) {
    const std::size_t bytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.row(y);
        if (TIFFReadScanline(t, row, y, 0) < 0) return StatusImageDamaged;
        if (minIsWhite)
            for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
        clearTail(row, width);
    }
    return StatusOk;
}

// Samples of `bits` bits (2, 4, 8 or 16) to one byte each: palette indices as they are, grey
// levels (`grey`) scaled to 0..255.
void widen(const uint8_t* in, uint8_t* out, uint32_t width, int bits, bool grey) {
    for (uint32_t x = 0; x < width; ++x) {
        unsigned v;
        if (bits == 16) {
            uint16_t s;
            std::memcpy(&s, in + 2 * x, 2);
            v = s >> 8;
        } else if (bits == 8) {
            v = in[x];
        } else {
            const uint32_t bit = x * unsigned(bits);
            v = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (grey) v = v * 255 / ((1u << bits) - 1);
        }
        out[x] = static_cast<uint8_t>(v);
    }
}

Status readBytes(TIFF* t, uint32_t width, uint32_t height, int bits, bool grey, bool invert, Output& out) {
    const tmsize_t size = TIFFScanlineSize(t);
    if (size <= 0) return StatusImageDamaged;
    std::vector<uint8_t> line(static_cast<std::size_t>(size));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) return StatusImageDamaged;
        uint8_t* row = out.row(y);
        widen(line.data(), row, width, bits, grey);
        if (invert)
            for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
    }
    return StatusOk;
}

Status readRgba(TIFF* t, uint32_t width, uint32_t height, Output& out) {
    // libtiff multiplies colour samples by an unassociated alpha but leaves grey ones as they are.
    uint16_t photometric = PHOTOMETRIC_RGB, extraCount = 0, *extra = nullptr;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool greyUnassociated =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && extraCount > 0 &&
        extra[0] == EXTRASAMPLE_UNASSALPHA;
    std::vector<uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(t, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return StatusImageDamaged;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = raster.data() + std::size_t(y) * width;
        uint8_t* row = out.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned a = TIFFGetA(in[x]);
            auto over = [a, greyUnassociated](unsigned c) {
                return greyUnassociated ? nyvorn::decode::overWhite(c, a)
                                        : nyvorn::decode::premultipliedOverWhite(c, a);
            };
            row[3 * x] = over(TIFFGetB(in[x]));
            row[3 * x + 1] = over(TIFFGetG(in[x]));
            row[3 * x + 2] = over(TIFFGetR(in[x]));
        }
    }
    return StatusOk;
}

} // namespace

Status readTiff(const char* fileName, bool pixels, Output& out) {
    Tiff tiff(openQuietly(fileName));
    if (!tiff) return StatusImageDamaged;
    TIFF* t = tiff.get();
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
        return StatusImageDamaged;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool scanlines = !TIFFIsTiled(t) && samples == 1;
    const bool bilevel = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;

    enum class Path { Bilevel, Palette, Grey, Rgba } path = Path::Rgba;
    if (scanlines && bilevel && bits == 1)
        path = Path::Bilevel;
    else if (scanlines && photometric == PHOTOMETRIC_PALETTE &&
             (bits == 1 || bits == 2 || bits == 4 || bits == 8))
        path = Path::Palette;
    else if (scanlines && bilevel && (bits == 2 || bits == 4 || bits == 8 || bits == 16))
        path = Path::Grey;

    Layout layout;
    layout.width = width;
    layout.height = height;
    layout.xDpi = dotsPerInch(t, TIFFTAG_XRESOLUTION);
    layout.yDpi = dotsPerInch(t, TIFFTAG_YRESOLUTION);
    switch (path) {
    case Path::Bilevel:
        layout.bitCount = 1, layout.colours = 2;
        break;
    case Path::Palette:
        layout.bitCount = bits == 1 ? 1 : 8, layout.colours = 1 << bits;
        break;
    case Path::Grey:
        layout.bitCount = 8, layout.colours = 256;
        break;
    case Path::Rgba:
        layout.bitCount = 24;
        break;
    }
    if (path == Path::Rgba) {
        char why[1024];
        if (!TIFFRGBAImageOK(t, why)) return StatusImageUnsupported;
    }
    if (const Status s = out.begin(layout, pixels); s != StatusOk) return s;

    if (path == Path::Palette) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return StatusImageDamaged;
        // Some writers store 8-bit values in the 16-bit colour map.
        bool eightBit = true;
        for (int i = 0; i < layout.colours; ++i)
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < layout.colours; ++i)
            out.setColour(i, uint8_t(red[i] >> shift), uint8_t(green[i] >> shift), uint8_t(blue[i] >> shift));
    } else if (path == Path::Bilevel) {
        out.setColour(0, 0, 0, 0);
        out.setColour(1, 255, 255, 255);
    } else if (path == Path::Grey) {
        out.greyRamp(256);
    }
    out.settlePolarity();
    if (!pixels) return StatusOk;

    Status status;
    switch (path) {
    case Path::Bilevel:
        status = readBilevel(t, width, height, photometric == PHOTOMETRIC_MINISWHITE, out);
        break;
    case Path::Palette:
        status = bits == 1 ? readBilevel(t, width, height, false, out)
                           : readBytes(t, width, height, bits, false, false, out);
        break;
    case Path::Grey:
        status = readBytes(t, width, height, bits, true, photometric == PHOTOMETRIC_MINISWHITE, out);
        break;
    default:
        status = readRgba(t, width, height, out);
        break;
    }
    if (status == StatusOk) out.keep();
    return status;
}

} // namespace ny::image_reader
