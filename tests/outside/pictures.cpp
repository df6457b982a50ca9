#include "tests/outside/pictures.h"

#include <algorithm>
#include <cstring>
#include <map>

#ifdef NY_TEST_TIFF_PNG
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>
#endif

#include "tests/support/files.h"

namespace ny::test {

std::vector<uint8_t> bmp1(const Colours& p, int dpi) {
    const int stride = (p.width + 31) / 32 * 4;
    const uint32_t offBits = 14 + 40 + 8;
    Bytes b;
    b.u16(0x4D42).u32(offBits + uint32_t(stride * p.height)).u16(0).u16(0).u32(offBits);
    const uint32_t ppm = uint32_t(dpi * 10000 / 254);
    b.u32(40)
        .u32(uint32_t(p.width))
        .u32(uint32_t(p.height))
        .u16(1)
        .u16(1)
        .u32(0)
        .u32(0)
        .u32(ppm)
        .u32(ppm)
        .u32(2)
        .u32(0);
    b.u8(255).u8(255).u8(255).u8(0).u8(0).u8(0).u8(0).u8(0); // white, black
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        b.raw(row);
    }
    return b.data;
}

#ifdef NY_TEST_TIFF_PNG
namespace {

void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    be32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

uint8_t grey(uint32_t c) {
    return uint8_t(((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3);
}

std::vector<uint32_t> paletteOf(const Colours& p) {
    std::vector<uint32_t> colours(p.pixels);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

} // namespace

std::vector<uint8_t> png(const Colours& p, PngKind kind, int dpi, const std::vector<bool>* halfAlpha) {
    const std::vector<uint32_t> palette = paletteOf(p);
    std::map<uint32_t, int> index;
    for (size_t i = 0; i < palette.size(); ++i) index[palette[i]] = int(i);
    int depth = 8, type = 0, channels = 1;
    switch (kind) {
    case PngKind::Grey1:
        depth = 1, type = 0;
        break;
    case PngKind::Grey8:
        depth = 8, type = 0;
        break;
    case PngKind::Palette4:
        depth = 4, type = 3;
        break;
    case PngKind::Rgb8:
        depth = 8, type = 2, channels = 3;
        break;
    case PngKind::Rgba8:
        depth = 8, type = 6, channels = 4;
        break;
    }
    std::vector<uint8_t> raw;
    const size_t rowBytes = (size_t(p.width) * size_t(depth) * size_t(channels) + 7) / 8;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0); // no filter
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
            switch (kind) {
            case PngKind::Grey1:
                if (c) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                break;
            case PngKind::Grey8:
                row[size_t(x)] = grey(c);
                break;
            case PngKind::Palette4:
                row[size_t(x / 2)] |= uint8_t(x % 2 ? index[c] : index[c] << 4);
                break;
            case PngKind::Rgb8:
            case PngKind::Rgba8:
                row[size_t(x) * channels] = r, row[size_t(x) * channels + 1] = g,
                                row[size_t(x) * channels + 2] = bl;
                if (kind == PngKind::Rgba8)
                    row[size_t(x) * 4 + 3] = halfAlpha && (*halfAlpha)[size_t(y) * p.width + x] ? 128 : 255;
                break;
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(p.width));
    be32(ihdr, uint32_t(p.height));
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(type), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    if (dpi) {
        std::vector<uint8_t> phys;
        be32(phys, uint32_t(dpi * 10000 / 254 + 0.5));
        be32(phys, uint32_t(dpi * 10000 / 254 + 0.5));
        phys.push_back(1);
        chunk(out, "pHYs", phys);
    }
    if (kind == PngKind::Palette4) {
        std::vector<uint8_t> plte;
        for (uint32_t c : palette) plte.insert(plte.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        chunk(out, "PLTE", plte);
    }
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

bool tiff(const std::filesystem::path& file, const Colours& p, TiffKind kind, double dpi, bool centimetres) {
    TIFF* t = TIFFOpen(file.string().c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(centimetres ? dpi / 2.54 : dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(centimetres ? dpi / 2.54 : dpi));
    const bool bilevel = kind == TiffKind::BilevelG4 || kind == TiffKind::BilevelG4MinIsBlack;
    const bool minIsBlack = kind == TiffKind::BilevelG4MinIsBlack;
    const std::vector<uint32_t> palette = paletteOf(p);
    std::map<uint32_t, int> index;
    for (size_t i = 0; i < palette.size(); ++i) index[palette[i]] = int(i);
    int channels = 1;
    if (bilevel) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    } else if (kind == TiffKind::Grey8) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else if (kind == TiffKind::Palette8) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> r(256), g(256), b(256);
        for (size_t i = 0; i < palette.size(); ++i)
            r[i] = uint16_t((palette[i] >> 16 & 255) * 257), g[i] = uint16_t((palette[i] >> 8 & 255) * 257),
            b[i] = uint16_t((palette[i] & 255) * 257);
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    } else {
        channels = 3;
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, bilevel ? uint32_t(p.height) : 7u);
    bool ok = true;
    for (int y = 0; y < p.height && ok; ++y) {
        std::vector<uint8_t> row(bilevel ? size_t(p.width + 7) / 8 : size_t(p.width) * size_t(channels), 0);
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            if (bilevel) {
                const bool white = c != 0;
                if (white == minIsBlack) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            } else if (kind == TiffKind::Grey8) {
                row[size_t(x)] = grey(c);
            } else if (kind == TiffKind::Palette8) {
                row[size_t(x)] = uint8_t(index[c]);
            } else {
                row[size_t(x) * 3] = uint8_t(c >> 16), row[size_t(x) * 3 + 1] = uint8_t(c >> 8),
                                row[size_t(x) * 3 + 2] = uint8_t(c);
            }
        }
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}
#endif

#ifdef NY_TEST_TIFF_PNG
std::vector<uint8_t> jpeg(const Colours& picture, bool grey, int dpi, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1;
    info.X_density = info.Y_density = UINT16(dpi);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.at(x, int(info.next_scanline));
            if (grey)
                row[size_t(x)] =
                    uint8_t((77 * (c >> 16 & 255) + 151 * (c >> 8 & 255) + 28 * (c & 255) + 128) >> 8);
            else
                row[3 * size_t(x)] = uint8_t(c >> 16), row[3 * size_t(x) + 1] = uint8_t(c >> 8),
                        row[3 * size_t(x) + 2] = uint8_t(c);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}
#endif

} // namespace ny::test
