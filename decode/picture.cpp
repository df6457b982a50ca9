// What every decoder shares: the picture's memory, the size check, recognising a format.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/picture.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nyvorn::decode {

void Picture::allocate(int w, int h, int bits) {
    width = w, height = h, bitsPerPixel = bits;
    stride = strideFor(w, bits);
    pixels.assign(std::size_t(stride) * std::size_t(h), 0);
    palette.clear();
    warnings.clear();
}

bool sizeAllowed(uint64_t width, uint64_t height, const DecodeOptions& options, std::string& error) {
    if (width == 0 || height == 0) {
        error = "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    // 24-bit rows of the widest picture must still be addressable with an int stride.
    if (width > 0x7FFF'FFFF / 32 || height > 0x7FFF'FFFF || (width * height > options.maxPixels)) {
        error = "the picture declares " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, " + kOverTheLimit + " of " + std::to_string(options.maxPixels) + " (--max-pixels)";
        return false;
    }
    return true;
}

bool pictureFits(int width, int height, int bits, const DecodeOptions& options, std::string& error) {
    const uint64_t bytes = uint64_t(Picture::strideFor(width, bits)) * uint64_t(height);
    if (options.maxBytes == 0 || bytes <= options.maxBytes) return true;
    error = "the picture's rows need " + std::to_string(bytes) + " bytes, " + kOverTheLimit + " of " +
            std::to_string(options.maxBytes);
    return false;
}

uint64_t libraryAllocationLimit(const DecodeOptions& options) {
    constexpr uint64_t kBytesPerStoredPixel = 8;         // four 16-bit samples
    constexpr uint64_t kLeastBytes = uint64_t(16) << 20; // a small page's strips and codec state
    uint64_t limit = options.maxPixels > UINT64_MAX / kBytesPerStoredPixel
                         ? UINT64_MAX
                         : options.maxPixels * kBytesPerStoredPixel;
    // A host's block limit bounds the stored form too: at most 8 stored bytes for 3 in the block.
    if (options.maxBytes && options.maxBytes < UINT64_MAX / 3) limit = std::min(limit, options.maxBytes * 3);
    return std::max(limit, kLeastBytes);
}

bool dataSufficient(uint64_t stored, uint64_t needed, uint64_t ratio, std::string& error) {
    const uint64_t least = needed / ratio + (needed % ratio != 0); // stored * ratio may not fit
    if (stored >= least) return true;
    error = "the file holds " + std::to_string(stored) +
            " bytes of image data; the pixels it declares need " + std::to_string(least) + " at the least";
    return false;
}

const char* formatName(Format format) {
    switch (format) {
    case Format::Bmp:
        return "BMP";
    case Format::Tiff:
        return "TIFF";
    case Format::Png:
        return "PNG";
    case Format::Jpeg:
        return "JPEG";
    case Format::Pnm:
        return "PNM";
    default:
        return "unknown";
    }
}

Format sniff(const uint8_t* head, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n) {
        return size >= n && std::memcmp(head, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
    if (starts("\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return Format::Tiff;
    if (starts("BM", 2) && size >= 14) return Format::Bmp;
    if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r' || head[2] == '#'))
        return Format::Pnm;
    return Format::Unknown;
}

std::FILE* openRegularFile(const std::string& path, std::string& error) {
#if defined(_WIN32)
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct _stat64 facts;
    if (file && (_fstat64(_fileno(file), &facts) != 0 || (facts.st_mode & _S_IFMT) != _S_IFREG)) {
        std::fclose(file);
        error = path + ": not a regular file (a device or a folder): not read";
        return nullptr;
    }
#else
    // Without blocking: opening a FIFO for reading waits for a writer, which may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat facts;
    if (fd >= 0 && (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode))) {
        ::close(fd);
        error = path + ": not a regular file (a FIFO, a device, a socket or a folder): not read";
        return nullptr;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file) ::close(fd);
#endif
    if (!file) error = path + ": the file could not be opened";
    return file;
}

Format sniffFile(const std::string& path) {
    std::string error;
    std::FILE* file = openRegularFile(path, error);
    if (!file) return Format::Unknown;
    uint8_t head[16];
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return sniff(head, n);
}

bool bmpSizeAllowed(const std::string& path, const DecodeOptions& options, std::string& error) {
    std::FILE* file = openRegularFile(path, error);
    if (!file) return false;
    uint8_t head[26] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    auto le = [&](int at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | head[at + i];
        return v;
    };
    if (n < 18) return true; // too short to declare a size: the BMP reader says what is wrong
    // The core header of 12 bytes has 16-bit sizes; the later ones 32-bit, the height signed.
    const uint32_t headerSize = le(14, 4);
    uint64_t width, height;
    if (headerSize == 12) {
        width = le(18, 2), height = le(20, 2);
    } else {
        if (n < 26) return true;
        width = uint64_t(std::abs(int64_t(int32_t(le(18, 4)))));
        height = uint64_t(std::abs(int64_t(int32_t(le(22, 4)))));
    }
    if (!sizeAllowed(width, height, options, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace nyvorn::decode
