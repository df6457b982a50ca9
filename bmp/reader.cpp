// The BMP reader.
//
// The file header and the information header are read into the 1064-byte header buffer, a
// 12-byte core header is widened in place into the 40-byte layout, and the bit count and
// compression are looked up in the table of accepted kinds. Every size is computed in 64 bits and
// checked against the descriptor's 31-bit fields and against the file's length before any pixel
// memory is taken, so a hostile header can neither wrap an allocation nor make the reader take
// memory for pixels that the file does not hold; a picture beyond the module's largest image
// (NY_BMP_MAX_IMAGE_BYTES, and for RLE data NY_BMP_MAX_RLE_RATIO bytes per stream byte) is
// refused with its own status. The pixel rows are read in one piece into the block, in file order.
#include "bmp/reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bmp/bmp_format.h"
#include "frame/image.h"
#include "platform/platform.h"

namespace ny::bmp {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readExact(std::FILE* f, void* to, std::size_t n) {
    return std::fread(to, 1, n, f) == n;
}

// Colour entries that follow the header for a bit count and compression; -1 when the pair is not
// one the reader accepts.
int colourEntries(uint16_t bitCount, uint32_t compression) {
    switch (bitCount) {
    case 1:
        return compression == BiRgb ? 2 : -1;
    case 2:
        return compression == BiRgb ? 4 : -1;
    case 4:
        return compression == BiRgb || compression == BiRle4 ? 16 : -1;
    case 8:
        return compression == BiRgb || compression == BiRle8 ? 256 : -1;
    case 16:
    case 32:
        return compression == BiBitfields ? 0 : -1;
    case 24:
        return compression == BiRgb ? 0 : -1;
    default:
        return -1;
    }
}

int64_t fileLength(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0) return -1;
    return end;
}

// Widens a core header in place into the 40-byte layout.
void widenCoreHeader(uint8_t* h) {
    const uint16_t width = readLe16(h + 4), height = readLe16(h + 6);
    const uint16_t planes = readLe16(h + 8), bitCount = readLe16(h + 10);
    NyBitmapInfoHeader info{};
    info.biSize = InfoHeaderSize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = planes;
    info.biBitCount = bitCount;
    std::memcpy(h, &info, sizeof info);
}

// Widens n colour triples at the start of `table` into quads, last first so that no triple is
// overwritten before it is moved.
void widenTriples(uint8_t* table, int n) {
    for (int i = n - 1; i >= 0; --i) {
        const uint8_t b = table[3 * i], g = table[3 * i + 1], r = table[3 * i + 2];
        table[4 * i] = b, table[4 * i + 1] = g, table[4 * i + 2] = r, table[4 * i + 3] = 0;
    }
}

Status readPixels(std::FILE* f, uint32_t offBits, uint32_t compression, int64_t fileBytes,
                  ImageDescriptor& image) {
    const int64_t bytes = int64_t(image.Height) * image.BytesPerRow;
    // An uncompressed picture must be in the file, and an RLE stream must be long enough for the
    // picture it claims: refuse before taking memory for it.
    const bool rle = compression == BiRle8 || compression == BiRle4;
    if (!rle && fileBytes >= 0 && offBits + bytes > fileBytes) return StatusBmpShortRead;
    if (rle && fileBytes >= 0 && bytes > std::max<int64_t>(fileBytes - offBits, 1) * NY_BMP_MAX_RLE_RATIO)
        return StatusBmpTooLarge;
    platform::MemHandle block =
        platform::memAlloc(platform::MemMoveable | platform::MemZeroInit, static_cast<std::size_t>(bytes));
    void* pixels = block ? platform::memLock(block) : nullptr;
    if (!pixels) {
        if (block) platform::memFree(block);
        return StatusNoMemory;
    }
    Status status = StatusOk;
    if (std::fseek(f, static_cast<long>(offBits), SEEK_SET) != 0)
        status = StatusBmpShortRead;
    else if (compression == BiRle8 || compression == BiRle4)
        status = decodeRle(f, compression, image, static_cast<uint8_t*>(pixels));
    else if (!readExact(f, pixels, static_cast<std::size_t>(bytes)))
        status = StatusBmpShortRead;
    if (status != StatusOk) {
        platform::memUnlock(block);
        platform::memFree(block);
        return status;
    }
    image.Pixels = pixels;
    image.MemoryHandle = block;
    return StatusOk;
}

} // namespace

Status readFile(const char* fileName, bool pixels, ImageDescriptor& image, HeaderBuffer& header) {
    std::memset(&header, 0, sizeof header);
    File file(std::fopen(fileName, "rb"));
    if (!file) return StatusBmpCannotOpen;
    std::FILE* f = file.get();

    uint8_t fileHeader[FileHeaderSize];
    if (!readExact(f, fileHeader, sizeof fileHeader) || readLe16(fileHeader) != FileType ||
        readLe16(fileHeader + 6) != 0 || readLe16(fileHeader + 8) != 0)
        return StatusBmpNotBmp;
    const uint32_t offBits = readLe32(fileHeader + 10);

    auto* h = reinterpret_cast<uint8_t*>(&header);
    if (!readExact(f, h, 4)) return StatusBmpShortRead;
    const uint32_t sizeWord = readLe32(h);
    const bool core = sizeWord == CoreHeaderSize;
    const uint32_t headerSize = core ? CoreHeaderSize : InfoHeaderSize;
    if (!readExact(f, h + 4, headerSize - 4)) return StatusBmpShortRead;
    if (core) widenCoreHeader(h);
    header.Header.biSize = InfoHeaderSize;
    NyBitmapInfoHeader& info = header.Header;

    const int entries = colourEntries(info.biBitCount, info.biCompression);
    if (entries < 0) return StatusBmpUnsupported;
    // RLE data describes a bottom-up picture only: the format has no top-down compressed kind.
    if ((info.biCompression == BiRle8 || info.biCompression == BiRle4) && info.biHeight < 0)
        return StatusBmpUnsupported;
    if (info.biWidth == INT32_MIN || info.biHeight == INT32_MIN) return StatusBmpUnsupported;
    const int64_t width = info.biWidth < 0 ? -int64_t(info.biWidth) : info.biWidth;
    const int64_t height = info.biHeight < 0 ? -int64_t(info.biHeight) : info.biHeight;
    const int64_t stride = frame::dibRowBytes(info.biBitCount, width);
    if (stride > MaxImageBytes || stride * height > MaxImageBytes) return StatusBmpUnsupported;
    if (stride * height > NY_BMP_MAX_IMAGE_BYTES) return StatusBmpTooLarge;

    auto* table = h + InfoHeaderSize;
    if (info.biBitCount == 16 || info.biBitCount == 32) {
        // The three masks follow the first 40 header bytes (for longer headers they are the
        // header's own mask fields).
        if (!readExact(f, table, 12)) return StatusBmpShortRead;
    } else if (entries > 0 && core) {
        if (!readExact(f, table, 3 * std::size_t(entries))) return StatusBmpShortRead;
        widenTriples(table, entries);
    } else if (entries > 0) {
        // The palette follows the whole header, whatever its length.
        const int64_t tableOffset = FileHeaderSize + std::max<int64_t>(sizeWord, InfoHeaderSize);
        if (tableOffset > 0x7FFF'FFFF || std::fseek(f, static_cast<long>(tableOffset), SEEK_SET) != 0 ||
            !readExact(f, table, 4 * std::size_t(entries)))
            return StatusBmpShortRead;
    }

    image = ImageDescriptor{};
    image.Width = static_cast<int32_t>(width);
    image.Height = static_cast<int32_t>(height);
    image.BytesPerRow = static_cast<int32_t>(stride);
    image.Planes = info.biPlanes;
    image.BitsPerPixel = info.biBitCount;
    image.Rows = static_cast<uint32_t>(height);
    image.XResolution = dotsPerInch(info.biXPelsPerMeter);
    image.YResolution = dotsPerInch(info.biYPelsPerMeter);
    image.Size = sizeof(ImageDescriptor);
    // A 1-bit picture whose palette puts white at 0 or black at 1 holds ink as set bits.
    image.PaperIsOne = info.biBitCount == 1 ? frame::paperIsOneFromColourTable(header.ColourTable) : 1;
    if (!pixels) return StatusOk;

    const uint32_t compression = info.biCompression;
    const Status status = readPixels(f, offBits, compression, fileLength(f), image);
    if (compression == BiRle8 || compression == BiRle4) {
        info.biCompression = BiRgb;
        info.biSizeImage = 0;
    }
    return status;
}

} // namespace ny::bmp
