// TIFF pictures through libtiff, page by page, in strips or tiles, with every compression libtiff
// decodes. 1-bit pages in either photometric interpretation stay 1-bit (libtiff undoes a reversed
// FillOrder while it decodes); 8- and 16-bit grey pages become 8-bit and 8-bit RGB pages 24-bit,
// row by row or tile by tile. Everything else (palettes, alpha, CMYK, YCbCr, separate planes, other
// depths) goes through libtiff's RGBA reader, which gives colours multiplied by their alpha: those
// are composited over white, and grey photometrics come back 8-bit. (libtiff multiplies colour
// samples by an unassociated alpha, but leaves grey ones as they are.)
//
// Every message libtiff gives goes to the file's own record (TiffMessages). An error, or a warning
// while the pixels are decoded (a short strip, a bad code, a line of the wrong length), fails the
// page: its pixels are lost or guessed. A warning about the directory fails it too when libtiff
// says it guessed the layout of the data; other directory warnings (an unknown tag, a string
// without its end) travel with the page. A directory that cannot be read fails that page rather
// than ending the file, so a damaged multi-page file never passes as a shorter one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <tiffio.h>
#include <unistd.h>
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

std::string formatted(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return module && *module ? std::string(module) + ": " + text : std::string(text);
}

int keepError(TIFF*, void* record, const char* module, const char* format, va_list args) {
    static_cast<TiffMessages*>(record)->errors.push_back(formatted(module, format, args));
    return 1; // handled: nothing reaches the global handlers
}

int keepWarning(TIFF*, void* record, const char* module, const char* format, va_list args) {
    static_cast<TiffMessages*>(record)->warnings.push_back(formatted(module, format, args));
    return 1;
}

} // namespace

std::string TiffMessages::failure(const std::string& what) const {
    if (!errors.empty()) return what + " (" + errors.front() + ")";
    if (!warnings.empty()) return what + " (" + warnings.front() + ")";
    return what;
}

TIFF* openTiff(const std::string& path, const char* mode, TiffMessages& messages, uint64_t maxBytes) {
    installTiffHandlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, keepWarning, &messages);
    if (maxBytes)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(maxBytes, INT64_MAX)));
    TIFF* tif = nullptr;
    if (mode[0] == 'r') {
        // Through a descriptor opened without blocking, so that a FIFO is refused, not waited on.
        std::string refusal;
        if (std::FILE* file = openRegularFile(path, refusal)) {
            const int fd = ::dup(fileno(file));
            std::fclose(file);
            if (fd >= 0 && !(tif = TIFFFdOpenExt(fd, path.c_str(), mode, options))) ::close(fd);
        } else {
            messages.errors.push_back(refusal.substr(path.size() + 2));
        }
    } else {
        tif = TIFFOpenExt(path.c_str(), mode, options);
    }
    TIFFOpenOptionsFree(options);
    return tif;
}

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
// Index1 and Index: palette pictures kept as indices (DecodeOptions::keepPalette), 1-bit ones as
// they are, 2-, 4- and 8-bit ones a byte a pixel.
enum class Layout { Bilevel, Grey8, Grey16, Rgb8, Index1, Index, Other };

struct Span {
    Layout layout;
    bool invert;  // a min-is-black bilevel page or a min-is-white grey page
    int bits = 8; // an index's bits (Layout::Index)
    // `n` bytes, complemented when `invert`: the test outside the loop lets the compiler make the
    // loop whole words (a tenth of a 1-bit page's read time when it was inside).
    void copyBytes(const uint8_t* in, uint8_t* out, uint32_t n) const {
        if (!invert) {
            std::memcpy(out, in, n);
            return;
        }
        for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(~in[i]);
    }
    // Pixels [x, x + n) of a stored row at `in` into the picture row `out`.
    void convert(const uint8_t* in, uint8_t* out, uint32_t x, uint32_t n) const {
        switch (layout) {
        case Layout::Bilevel: // x is a multiple of 16 (tile widths are), so whole bytes
        case Layout::Index1:
            copyBytes(in, out + x / 8, (n + 7) / 8);
            break;
        case Layout::Index: // x is a multiple of 16, so a tile's row starts on a byte
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t bit = i * uint32_t(bits);
                out[x + i] = uint8_t(in[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1));
            }
            break;
        case Layout::Grey8:
            copyBytes(in, out + x, n);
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

// Whether a directory warning says libtiff guessed how the data is laid out ("calculating from
// imagelength", "assuming data is RGB", "applying correct SamplesPerPixel"): pixels decoded from a
// guess are not the file's.
bool guessedLayout(const std::string& warning) {
    std::string text = warning;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* phrase : {"calculating from", "assum", "applying correct", "defining non-color"})
        if (text.find(phrase) != std::string::npos) return true;
    return false;
}

// Whether a warning given while the pixels are decoded leaves them whole: old-style LZW codes are
// another encoding of the same data, which libtiff reads.
bool harmlessWhileDecoding(const std::string& warning) {
    return warning.find("Old-style LZW codes") != std::string::npos;
}

class TiffSource : public PictureSource {
  public:
    TiffSource(std::unique_ptr<TiffMessages> messages, TIFF* tif, std::string path,
               const DecodeOptions& options, uint64_t fileSize)
        : messages_(std::move(messages)), tif_(tif), path_(std::move(path)), options_(options),
          fileSize_(fileSize) {}
    ~TiffSource() override { TIFFClose(tif_); }

    bool next(Picture& picture, std::string& error) override {
        picture.warnings.clear();
        if (!first_) {
            if (failed_ || TIFFLastDirectory(tif_)) return false;
            messages_->clear();
            if (!TIFFReadDirectory(tif_)) {
                failed_ = true;
                error = path_ + ": " +
                        messages_->failure("page " + std::to_string(page_ + 1) +
                                           "'s directory could not be read");
                return false;
            }
        }
        first_ = false;
        ++page_;
        const bool ok = readPage(picture, error);
        messages_->clear();
        if (!ok) failed_ = true; // the next directory is not trusted after a page that failed
        return ok;
    }

  private:
    bool readPage(Picture& picture, std::string& error) {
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
        const bool namesPhotometric = TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yRes);
        std::string refusal;
        if (!sizeAllowed(width, height, options_, refusal)) {
            error = path_ + ": " + refusal;
            return false;
        }
        // Every TIFF image names its photometric interpretation: without it, whether 0 is black or
        // white would be a guess.
        if (!namesPhotometric) {
            error = path_ + ": the page's directory is damaged (it names no photometric interpretation)";
            return false;
        }
        const bool greyish = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
        Layout layout = Layout::Other;
        if (samples == 1 && greyish && bits == 1) layout = Layout::Bilevel;
        if (samples == 1 && greyish && bits == 8) layout = Layout::Grey8;
        if (samples == 1 && greyish && bits == 16) layout = Layout::Grey16;
        if (samples == 3 && photometric == PHOTOMETRIC_RGB && bits == 8 && planar == PLANARCONFIG_CONTIG)
            layout = Layout::Rgb8;
        if (options_.keepPalette && samples == 1 && photometric == PHOTOMETRIC_PALETTE &&
            (bits == 1 || bits == 2 || bits == 4 || bits == 8))
            layout = bits == 1 ? Layout::Index1 : Layout::Index;
        const bool invert = layout == Layout::Bilevel ? photometric == PHOTOMETRIC_MINISBLACK
                            : layout == Layout::Grey8 || layout == Layout::Grey16
                                ? photometric == PHOTOMETRIC_MINISWHITE
                                : false;
        const int pictureBits = layout == Layout::Bilevel || layout == Layout::Index1             ? 1
                                : layout == Layout::Rgb8 || (layout == Layout::Other && !greyish) ? 24
                                                                                                  : 8;
        if (!pictureFits(int(width), int(height), pictureBits, options_, refusal) ||
            !dataInFile(width, height, bits, samples, refusal)) {
            error = path_ + ": " + refusal;
            return false;
        }
        for (const std::string& warning : messages_->warnings)
            if (guessedLayout(warning)) {
                error = path_ + ": the page's directory is damaged (" + warning + ")";
                return false;
            }
        if (!messages_->errors.empty()) {
            error = path_ + ": the page's directory is damaged (" + messages_->errors.front() + ")";
            return false;
        }
        const std::vector<std::string> directoryWarnings = messages_->warnings;
        messages_->clear();
        picture.group4.clear();
        bool ok;
        if (options_.keepGroup4 && layout == Layout::Bilevel && !invert && storedGroup4()) {
            // The strip lies inside the file (dataInFile): its bytes are taken as they are.
            picture.width = int(width), picture.height = int(height), picture.bitsPerPixel = 1;
            picture.stride = Picture::strideFor(int(width), 1);
            picture.pixels.clear();
            picture.group4.resize(std::size_t(TIFFGetStrileByteCount(tif_, 0)));
            ok = TIFFReadRawStrip(tif_, 0, picture.group4.data(), tmsize_t(picture.group4.size())) ==
                 tmsize_t(picture.group4.size());
        } else if (layout == Layout::Other) {
            ok = readRgba(picture, width, height, greyish);
        } else {
            picture.allocate(int(width), int(height), pictureBits);
            const Span span{layout, invert, bits};
            if (layout == Layout::Index1 || layout == Layout::Index) readPalette(picture, bits);
            ok = TIFFIsTiled(tif_) ? readTiles(picture, span) : readStrips(picture, span);
            if (ok && (layout == Layout::Bilevel || layout == Layout::Index1) && width % 8)
                for (uint32_t y = 0; y < height; ++y)
                    picture.row(int(y))[(width - 1) / 8] &= uint8_t(0xFF00 >> (width % 8));
        }
        // What libtiff said while it decoded: an error, or a warning of a short or damaged strip,
        // means pixels that are not the file's, even where the call itself went on.
        std::string said;
        if (!messages_->errors.empty()) said = messages_->errors.front();
        for (const std::string& warning : messages_->warnings)
            if (said.empty() && !harmlessWhileDecoding(warning)) said = warning;
        if (!ok || !said.empty()) {
            picture.pixels.clear();
            error = path_ + ": the page could not be decoded" + (said.empty() ? "" : " (" + said + ")");
            return false;
        }
        picture.warnings = directoryWarnings;
        for (const std::string& warning : messages_->warnings) picture.warnings.push_back(warning);
        picture.xDpi = dotsPerInch(xRes, unit);
        picture.yDpi = dotsPerInch(yRes > 0 ? yRes : xRes, unit);
        return true;
    }

  private:
    // One strip of group 4 data in the bit order of the written pages and without options.
    bool storedGroup4() {
        uint16_t compression = COMPRESSION_NONE, fillOrder = FILLORDER_MSB2LSB;
        uint32_t options = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_FILLORDER, &fillOrder);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_GROUP4OPTIONS, &options);
        return compression == COMPRESSION_CCITTFAX4 && fillOrder == FILLORDER_MSB2LSB && options == 0 &&
               !TIFFIsTiled(tif_) && TIFFNumberOfStrips(tif_) == 1;
    }

    // The strips (or tiles) must lie inside the file and hold enough data for the pixels, at the
    // most their compression can expand: none 1, PackBits 64 (two bytes give 128), Deflate 1032,
    // LZW 3641 (a code of 9 bits or more gives at most 4096 bytes); CCITT codes at least a bit a
    // row; JPEG 1024 (a flat 16 x 16 block of colour costs at least a bit and a half a block of
    // samples, 768 bytes in at least 0.75). Other compressions (ZSTD, LZMA, WebP, ...) at most
    // kAnyCodecRatio, far above what real pages reach. Their offsets and counts must fit in the file
    // too, and a tile may not hold more pixels than its page or a 1024 x 1024 tile, whichever is
    // more: libtiff takes a whole tile's memory for each one it decodes.
    static constexpr uint64_t kAnyCodecRatio = uint64_t(1) << 15;
    static constexpr uint64_t kLargestUsualTile = uint64_t(1) << 20;

    bool dataInFile(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, std::string& refusal) {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
        if (TIFFIsTiled(tif_)) {
            uint32_t tileWidth = 0, tileHeight = 0;
            TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
            const uint64_t tilePixels = uint64_t(tileWidth) * tileHeight;
            if (tilePixels > std::max(uint64_t(width) * height, kLargestUsualTile) ||
                uint64_t(std::max<tmsize_t>(TIFFTileSize64(tif_), 0)) > libraryAllocationLimit(options_)) {
                refusal = "its tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                          " pixels are larger than the page";
                return false;
            }
        }
        const uint32_t striles = TIFFIsTiled(tif_) ? TIFFNumberOfTiles(tif_) : TIFFNumberOfStrips(tif_);
        uint64_t stored = 0;
        for (uint32_t i = 0; i < striles; ++i) {
            if (i > fileSize_) {
                refusal = "it declares " + std::to_string(striles) +
                          " strips or tiles, more than the file has bytes";
                return false;
            }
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
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return dataSufficient(stored, needed, 1024, refusal);
        default:
            return dataSufficient(stored, needed, kAnyCodecRatio, refusal);
        }
    }

    // The colour map of a palette page, which some writers fill with 8-bit values instead of
    // 16-bit ones: then every entry is below 256.
    void readPalette(Picture& picture, int bits) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        const int entries = 1 << bits;
        picture.palette.assign(std::size_t(entries), 0);
        if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue)) return; // libtiff refuses the page
        bool eightBit = true;
        for (int i = 0; i < entries; ++i)
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < entries; ++i)
            picture.palette[std::size_t(i)] = uint32_t(red[i] >> shift) << 16 |
                                              uint32_t(green[i] >> shift) << 8 | uint32_t(blue[i] >> shift);
    }

    static std::size_t bytesFor(const Span& span, uint32_t pixels) {
        switch (span.layout) {
        case Layout::Bilevel:
        case Layout::Index1:
            return (pixels + 7) / 8;
        case Layout::Index:
            return (std::size_t(pixels) * std::size_t(span.bits) + 7) / 8;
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
            messages_->errors.push_back(std::string(kKindNotRead) + ": " + message);
            return false;
        }
        uint16_t extraCount = 0, *extra = nullptr;
        TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        const bool greyUnassociated = grey && extraCount > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA;
        // Band by band (a strip's or a tile's rows, at least 64), so that the RGBA words never
        // take more than a band's memory beside the picture.
        // Stopping at the first error: going on would leave the rest of the band as it was.
        TIFFRGBAImage reader;
        if (!TIFFRGBAImageBegin(&reader, tif_, 1, message)) {
            messages_->errors.push_back(message);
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

    std::unique_ptr<TiffMessages> messages_; // libtiff's handlers write here while tif_ is open
    TIFF* tif_;
    std::string path_;
    DecodeOptions options_;
    uint64_t fileSize_;
    bool first_ = true, failed_ = false;
    int page_ = 0;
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
    auto messages = std::make_unique<TiffMessages>();
    TIFF* tif = openTiff(path, "r", *messages, libraryAllocationLimit(options));
    if (!tif) {
        error = path + ": " + messages->failure("not a readable TIFF file");
        return nullptr;
    }
    if (options.firstPicture > 0 && !TIFFSetDirectory(tif, tdir_t(options.firstPicture))) {
        TIFFClose(tif);
        error = tiffFailure(path, "the file holds no page " + std::to_string(options.firstPicture + 1));
        return nullptr;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    return std::make_unique<TiffSource>(std::move(messages), tif, path, options, ec ? 0 : size);
}

int countTiffPictures(const std::string& path) {
    TiffMessages messages;
    TIFF* tif = openTiff(path, "r", messages, libraryAllocationLimit({}));
    if (!tif) return 0;
    const int pages = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return pages;
}

} // namespace nyvorn::decode
