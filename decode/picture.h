// Picture files read into memory: TIFF, PNG, JPEG and PNM through their decoders here, recognised by
// their first bytes rather than their names. BMP files are recognised here too, and their declared
// size checked, but decoded by each host's own BMP reader.
//
// Every decoder checks the size its file declares against a pixel limit before it takes any pixel
// memory, so a hostile header costs a few kilobytes. Pictures with transparency are composited over
// white paper.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace nyvorn::decode {

// Rows top-down, each padded to 32 bits. A 1-bit picture stores ink as a set bit, the leftmost
// pixel in the most significant bit; 8-bit pictures are grey levels (0 black), 24-bit ones
// blue-green-red.
struct Picture {
    int width = 0, height = 0, stride = 0;
    int bitsPerPixel = 1;
    uint32_t xDpi = 0, yDpi = 0; // 0: the file did not say
    std::vector<uint8_t> pixels;
    // With DecodeOptions::keepPalette, the colours (0xRRGGBB) of a palette picture's indices: its
    // 1-bit rows then hold indices (a set bit is entry 1) rather than ink, its 8-bit rows indices
    // rather than grey levels. Empty for every other picture.
    std::vector<uint32_t> palette;
    // What the decoder's library said about a picture it still read whole (an unknown tag, a
    // string without its end): reported with the page.
    std::vector<std::string> warnings;
    // With DecodeOptions::keepGroup4, the stored data of a 1-bit picture that a TIFF file holds as
    // one strip of CCITT group 4 data, min-is-white: `pixels` is then empty (not decoded).
    std::vector<uint8_t> group4;

    static int strideFor(int width, int bits) { return int((int64_t(bits) * width + 31) / 32 * 4); }
    void allocate(int w, int h, int bits);
    uint8_t* row(int y) { return pixels.data() + std::size_t(y) * stride; }
    const uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * stride; }
};

// A0 at 600 dpi is 19 866 x 28 087 pixels (558 million): the largest real scans fit.
constexpr uint64_t DefaultMaxPixels = 600'000'000;

struct DecodeOptions {
    uint64_t maxPixels = DefaultMaxPixels;
    // The caller makes every picture 1-bit from its grey levels: decoders that can (JPEG) give grey
    // pictures straight away instead of colour ones.
    bool greyIsEnough = false;
    // The picture to start at, from 0: a multi-page TIFF file is opened at that directory, so that
    // several readers can each take their own pages of one file. Other formats hold one picture.
    int firstPicture = 0;
    // Palette pictures (TIFF, PNG) stay palette pictures, as a reader of device-independent bitmaps
    // keeps them: two-entry 1-bit ones at 1 bit, the others as 8-bit indices (Picture::palette),
    // transparent entries composited over white.
    bool keepPalette = false;
    // When not 0, the most bytes a picture's rows may take (a host with a smaller block than the
    // pixel limit gives): checked once the depth is known, before the rows are allocated.
    uint64_t maxBytes = 0;
    // 1-bit TIFF pictures stored as one strip of group 4 data, min-is-white, come as that data
    // (Picture::group4), undecoded and unchecked, for a host that writes it again as it is.
    bool keepGroup4 = false;
};

// Said in the error of a picture refused for its size (sizeAllowed, pictureFits), so that a host
// can tell it from damage.
constexpr const char* kOverTheLimit = "more than the limit";
// Said in the error of a picture of a kind the decoder does not read (a photometric libtiff has
// no reader for), so that a host can tell it from damage.
constexpr const char* kKindNotRead = "a kind of picture that cannot be read";

// False with `error` set when the rows of a `width` x `height` picture of `bits` bits per pixel
// would take more than options.maxBytes.
bool pictureFits(int width, int height, int bits, const DecodeOptions& options, std::string& error);

// The most bytes one allocation of a decoding library (libtiff's strips, tiles and directory arrays,
// libpng's chunks and rows) may take for a picture under `options`: the stored form of the largest
// picture the pixel limit (and the byte limit) allows (four 16-bit samples a pixel), and never less than a
// small page's working memory. A file of a few hundred bytes thus costs no more than a page the user allows.
uint64_t libraryAllocationLimit(const DecodeOptions& options);

// False with `error` set when a picture of `width` x `height` is empty, or larger than the limit or
// than the rows of a picture can address.
bool sizeAllowed(uint64_t width, uint64_t height, const DecodeOptions& options, std::string& error);

// False with `error` set when `stored` bytes of compressed data, which a decompressor expands at
// most `ratio` times, cannot hold the `needed` bytes a picture declares: such a file is refused
// before its pixel memory is taken too.
bool dataSufficient(uint64_t stored, uint64_t needed, uint64_t ratio, std::string& error);

// `path` opened for reading when it is a regular file; null with `error` set ("path: ...")
// otherwise. A FIFO, a terminal or a device is opened without waiting for a writer and refused, so
// that no input can hold a batch up.
std::FILE* openRegularFile(const std::string& path, std::string& error);

enum class Format { Unknown, Bmp, Tiff, Png, Jpeg, Pnm };
const char* formatName(Format format);
// The format the first bytes of a file show (16 are enough).
Format sniff(const uint8_t* head, std::size_t size);
// The format of the file at `path`; Unknown when it cannot be read, is not a regular file or is
// none of them.
Format sniffFile(const std::string& path);

// A file's pictures one at a time (a multi-page TIFF file page by page, so memory stays bounded).
class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // The next picture; false at the end of the file, or on failure with `error` set.
    virtual bool next(Picture& picture, std::string& error) = 0;
};

// A source for a TIFF, PNG, JPEG or PNM file (not BMP), or null with `error` set. Errors start with
// the path.
std::unique_ptr<PictureSource> openPictureFile(const std::string& path, Format format,
                                               const DecodeOptions& options, std::string& error);
// How many pictures the file holds: the directories of a TIFF file, 1 for the other formats, 0 when
// it cannot be read.
int countPictures(const std::string& path, Format format);

// The size a BMP file's header declares, checked as above before its reader allocates anything.
bool bmpSizeAllowed(const std::string& path, const DecodeOptions& options, std::string& error);

// Whether this build decodes the format (the Windows build has BMP only).
bool formatAvailable(Format format);

} // namespace nyvorn::decode
