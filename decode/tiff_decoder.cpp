// TIFF pictures through libtiff, page by page, in strips or tiles, with every compression libtiff
// decodes. 1-bit pages in either photometric interpretation stay 1-bit (libtiff undoes a reversed
// FillOrder while it decodes); 8- and 16-bit grey pages become 8-bit and 8-bit RGB pages 24-bit,
// row by row or tile by tile. Everything else (palettes, alpha, CMYK, YCbCr, separate planes, other
// depths) goes through libtiff's RGBA reader, which gives colours multiplied by their alpha: those
// are composited over white, and grey photometrics come back 8-bit. (libtiff multiplies colour
// samples by an unassociated alpha, but leaves grey ones as they are.)
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <tiffio.h>
#include <vector>

#include "decode/alpha.h"
#include "decode/decoders.h"
#include "decode/picture.h"

namespace nyvorn::decode {
namespace {
thread_local std::string lastTiffError;

void tiffError(const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastTiffError = text;
}

} // namespace

std::string tiffFailure(const std::string& path, const std::string& what) {
    std::string text = path + ": " + what;
    if (!lastTiffError.empty()) text += " (" + lastTiffError + ")";
    lastTiffError.clear();
    return text;
}

namespace {

uint32_t dotsPerInch(float value, uint16_t unit) {
    if (!(value > 0) || unit == RESUNIT_NONE || !(value < 1e6f)) return 0;
    return uint32_t(std::lround(unit == RESUNIT_CENTIMETER ? value * 2.54 : value));
}

// The layouts read directly, and how one stored row becomes a picture row.
enum class Layout { Bilevel, Grey8, Grey16, Rgb8, Other };

struct Span {
    Layout layout;
    bool invert; // a min-is-black bilevel page or a min-is-white grey page
    // Pixels [x, x + n) of a stored row at `in` into the picture row `out`.
    void convert(const uint8_t* in, uint8_t* out, uint32_t x, uint32_t n) const {
        switch (layout) {
        case Layout::Bilevel: // x is a multiple of 16 (tile widths are), so whole bytes
            for (uint32_t i = 0; i < (n + 7) / 8; ++i) out[x / 8 + i] = invert ? uint8_t(~in[i]) : in[i];
            break;
        case Layout::Grey8:
            for (uint32_t i = 0; i < n; ++i) out[x + i] = invert ? uint8_t(~in[i]) : in[i];
            break;
        case Layout::Grey16: {
            const auto* v = reinterpret_cast<const uint16_t*>(in); // libtiff gives native byte order
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t level = uint8_t((v[i] * 255u + 32767u) / 65535u);
                out[x + i] = invert ? uint8_t(~level) : level;
            }
            break;
        }
        default:
            for (uint32_t i = 0; i < n; ++i)
                out[3 * (x + i)] = in[3 * i + 2], out[3 * (x + i) + 1] = in[3 * i + 1],
                             out[3 * (x + i) + 2] = in[3 * i];
        }
    }
};

class TiffSource : public PictureSource {
  public:
    TiffSource(TIFF* tif, std::string path, const DecodeOptions& options, uint64_t fileSize)
        : tif_(tif), path_(std::move(path)), options_(options), fileSize_(fileSize) {}
    ~TiffSource() override { TIFFClose(tif_); }

    bool next(Picture& picture, std::string& error) override {
        if (!first_ && !TIFFReadDirectory(tif_)) return false;
        first_ = false;
        uint32_t width = 0, height = 0;
        uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
        uint16_t unit = RESUNIT_INCH;
        float xRes = 0, yRes = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yRes);
        std::string refusal;
        if (!sizeAllowed(width, height, options_, refusal) ||
            !dataInFile(width, height, bits, samples, refusal)) {
            error = path_ + ": " + refusal;
            return false;
        }
        const bool greyish = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
        Layout layout = Layout::Other;
        if (samples == 1 && greyish && bits == 1) layout = Layout::Bilevel;
        if (samples == 1 && greyish && bits == 8) layout = Layout::Grey8;
        if (samples == 1 && greyish && bits == 16) layout = Layout::Grey16;
        if (samples == 3 && photometric == PHOTOMETRIC_RGB && bits == 8 && planar == PLANARCONFIG_CONTIG)
            layout = Layout::Rgb8;
        const bool invert = layout == Layout::Bilevel ? photometric == PHOTOMETRIC_MINISBLACK
                                                      : photometric == PHOTOMETRIC_MINISWHITE;
        bool ok;
        if (layout == Layout::Other) {
            ok = readRgba(picture, width, height, greyish);
        } else {
            picture.allocate(int(width), int(height),
                             layout == Layout::Bilevel ? 1
                             : layout == Layout::Rgb8  ? 24
                                                       : 8);
            const Span span{layout, invert};
            ok = TIFFIsTiled(tif_) ? readTiles(picture, span) : readStrips(picture, span);
            if (ok && layout == Layout::Bilevel && width % 8)
                for (uint32_t y = 0; y < height; ++y)
                    picture.row(int(y))[(width - 1) / 8] &= uint8_t(0xFF00 >> (width % 8));
        }
        if (!ok) {
            error = tiffFailure(path_, "the page could not be decoded");
            return false;
        }
        picture.xDpi = dotsPerInch(xRes, unit);
        picture.yDpi = dotsPerInch(yRes > 0 ? yRes : xRes, unit);
        return true;
    }

  private:
    // The strips (or tiles) must lie inside the file and hold enough data for the pixels, at the
    // most their compression can expand: none 1, PackBits 64 (two bytes give 128), Deflate 1032,
    // LZW 3641 (a code of 9 bits or more gives at most 4096 bytes); CCITT codes at least a bit a
    // row. Other compressions are left to their decoders.
    bool dataInFile(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, std::string& refusal) {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        const uint32_t striles = TIFFIsTiled(tif_) ? TIFFNumberOfTiles(tif_) : TIFFNumberOfStrips(tif_);
        uint64_t stored = 0;
        for (uint32_t i = 0; i < striles; ++i) {
            const uint64_t at = TIFFGetStrileOffset(tif_, i), n = TIFFGetStrileByteCount(tif_, i);
            if (at > fileSize_ || n > fileSize_ - at) {
                refusal = "its image data lies past the end of the file";
                return false;
            }
            stored += n;
        }
        const uint64_t needed = (uint64_t(width) * bits * samples + 7) / 8 * height;
        switch (compression) {
        case COMPRESSION_NONE:
            return dataSufficient(stored, needed, 1, refusal);
        case COMPRESSION_PACKBITS:
            return dataSufficient(stored, needed, 64, refusal);
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return dataSufficient(stored, needed, 1032, refusal);
        case COMPRESSION_LZW:
            return dataSufficient(stored, needed, 3641, refusal);
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return dataSufficient(stored * 8, height, 1, refusal);
        default:
            return true;
        }
    }

    static std::size_t bytesFor(const Span& span, uint32_t pixels) {
        switch (span.layout) {
        case Layout::Bilevel:
            return (pixels + 7) / 8;
        case Layout::Grey8:
            return pixels;
        case Layout::Grey16:
            return 2 * std::size_t(pixels);
        default:
            return 3 * std::size_t(pixels);
        }
    }

    bool readStrips(Picture& picture, const Span& span) {
        const uint32_t width = uint32_t(picture.width);
        std::vector<uint8_t> line(std::size_t(std::max<tmsize_t>(TIFFScanlineSize(tif_), 0)));
        if (line.size() < bytesFor(span, width)) return false;
        for (int y = 0; y < picture.height; ++y) {
            if (TIFFReadScanline(tif_, line.data(), uint32_t(y), 0) < 0) return false;
            span.convert(line.data(), picture.row(y), 0, width);
        }
        return true;
    }

    bool readTiles(Picture& picture, const Span& span) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileBytes = TIFFTileSize(tif_);
        if (tileWidth == 0 || tileHeight == 0 || tileWidth % 16 || tileBytes <= 0) return false;
        const std::size_t rowBytes = bytesFor(span, tileWidth);
        if (std::size_t(tileBytes) < rowBytes * tileHeight) return false;
        std::vector<uint8_t> tile(static_cast<std::size_t>(tileBytes));
        const uint32_t width = uint32_t(picture.width), height = uint32_t(picture.height);
        for (uint32_t ty = 0; ty < height; ty += tileHeight)
            for (uint32_t tx = 0; tx < width; tx += tileWidth) {
                if (TIFFReadTile(tif_, tile.data(), tx, ty, 0, 0) < 0) return false;
                const uint32_t n = std::min(tileWidth, width - tx);
                for (uint32_t r = 0; r < tileHeight && ty + r < height; ++r)
                    span.convert(tile.data() + r * rowBytes, picture.row(int(ty + r)), tx, n);
            }
        return true;
    }

    bool readRgba(Picture& picture, uint32_t width, uint32_t height, bool grey) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif_, message)) {
            lastTiffError = message;
            return false;
        }
        uint16_t extraCount = 0, *extra = nullptr;
        TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        const bool greyUnassociated = grey && extraCount > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA;
        // Band by band (a strip's or a tile's rows, at least 64), so that the RGBA words never
        // take more than a band's memory beside the picture.
        TIFFRGBAImage reader;
        if (!TIFFRGBAImageBegin(&reader, tif_, 0, message)) {
            lastTiffError = message;
            return false;
        }
        reader.req_orientation = ORIENTATION_TOPLEFT;
        uint32_t band = 0;
        TIFFGetField(tif_, TIFFIsTiled(tif_) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP, &band);
        band = std::min(std::max(band, 64u), height);
        std::vector<uint32_t> rgba(std::size_t(width) * band);
        picture.allocate(int(width), int(height), grey ? 8 : 24);
        bool ok = true;
        for (uint32_t y0 = 0; ok && y0 < height; y0 += band) {
            const uint32_t rows = std::min(band, height - y0);
            reader.row_offset = int(y0), reader.col_offset = 0;
            ok = TIFFRGBAImageGet(&reader, rgba.data(), width, rows) != 0;
            for (uint32_t r = 0; ok && r < rows; ++r) {
                uint8_t* row = picture.row(int(y0 + r));
                const uint32_t* in = rgba.data() + std::size_t(r) * width;
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t p = in[x], a = TIFFGetA(p);
                    if (grey) {
                        row[x] = greyUnassociated ? overWhite(TIFFGetG(p), a)
                                                  : premultipliedOverWhite(TIFFGetG(p), a);
                    } else {
                        row[3 * x] = premultipliedOverWhite(TIFFGetB(p), a);
                        row[3 * x + 1] = premultipliedOverWhite(TIFFGetG(p), a);
                        row[3 * x + 2] = premultipliedOverWhite(TIFFGetR(p), a);
                    }
                }
            }
        }
        TIFFRGBAImageEnd(&reader);
        if (!ok) return false;
        return true;
    }

    TIFF* tif_;
    std::string path_;
    DecodeOptions options_;
    uint64_t fileSize_;
    bool first_ = true;
};

} // namespace

void installTiffHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(nullptr);
    });
}

std::unique_ptr<PictureSource> openTiffFile(const std::string& path, const DecodeOptions& options,
                                            std::string& error) {
    installTiffHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = tiffFailure(path, "not a readable TIFF file");
        return nullptr;
    }
    if (options.firstPicture > 0 && !TIFFSetDirectory(tif, tdir_t(options.firstPicture))) {
        TIFFClose(tif);
        error = tiffFailure(path, "the file holds no page " + std::to_string(options.firstPicture + 1));
        return nullptr;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    return std::make_unique<TiffSource>(tif, path, options, ec ? 0 : size);
}

int countTiffPictures(const std::string& path) {
    installTiffHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    const int pages = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return pages;
}

} // namespace nyvorn::decode
