// The common BMP file writer.
//
// The file header and the 40-byte information header are assembled in memory. The file is always
// bottom row first and uncompressed; 16- and 32-bit pictures carry their three colour masks and say
// so with BI_BITFIELDS, since a reader takes the masks behind the header only when the compression
// names them (and takes default ones otherwise, which turns a 5-6-5 picture into wrong colours).
//
// Everything goes to the file through one staging buffer that holds a page-sized file whole, so
// that the file sees one or a few large writes whatever the row length. When the block already has
// the file's layout (bottom row first, rows of the file's length) it is written in one piece past
// the buffer.
// Otherwise each row is assembled in the buffer: taken from the block's last row back to its first
// for a top-down block, completed with paper bytes to the file's row length, and for the 1-bit
// images of the descriptor form bit-reversed when the image holds its leftmost pixel in the least
// significant bit and set to paper beyond the picture's width (the file's width is the row length
// in pixels, so those bits are pixels of the file). Buffered output may report a full disk only
// when it is flushed or closed, so both are checked like every write.
#include "bmp/writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/bmp_format.h"

namespace ny::bmp {
namespace {

// The staging buffer holds the whole file up to this size, so that a page goes out in one write.
// Measured with bench_bmp_write: through a 256 KB buffer the 1-bit page (1.1 MB) took about 1.7
// times as long as one plain fwrite of it, through a 64 KB one longer still, through a buffer that
// holds it whole 1.05 to 1.1 times. When the larger buffer cannot be had, a small one does the work.
constexpr std::size_t StagingBytes = 8 << 20;
constexpr std::size_t SmallStagingBytes = 64 << 10;

constexpr std::array<uint8_t, 256> reversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (v >> bit & 1) r |= 0x80 >> bit;
        table[v] = static_cast<uint8_t>(r);
    }
    return table;
}();

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v), putLe16(p + 2, v >> 16);
}

int64_t absolute(int32_t v) {
    return v < 0 ? -int64_t(v) : v;
}

// The staging buffer in front of an unbuffered file; remembers whether every write completed.
class Output {
  public:
    Output(std::FILE* file, uint8_t* buffer, std::size_t capacity)
        : file_(file), buffer_(buffer), capacity_(capacity) {}

    // Room for n bytes (n not above the capacity), counted as written.
    uint8_t* space(std::size_t n) {
        if (used_ + n > capacity_) flush();
        uint8_t* at = buffer_ + used_;
        used_ += n;
        return at;
    }

    void put(const void* bytes, std::size_t n) {
        if (n > capacity_ - used_) {
            flush();
            if (n >= capacity_) {
                if (ok_ && std::fwrite(bytes, 1, n, file_) != n) ok_ = false;
                return;
            }
        }
        std::memcpy(space(n), bytes, n);
    }

    bool flush() {
        if (used_ && ok_ && std::fwrite(buffer_, 1, used_, file_) != used_) ok_ = false;
        used_ = 0;
        return ok_;
    }

  private:
    std::FILE* file_;
    uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// One file row from a block row of `take` bytes: bits reversed and the tail beyond the picture's
// width set to paper as the rows ask, then completed with paper to `rowSize` bytes.
void assembleRow(uint8_t* to, const uint8_t* from, std::size_t take, std::size_t rowSize,
                 const PixelRows& rows) {
    if (rows.lsbFirst)
        for (std::size_t i = 0; i < take; ++i) to[i] = reversedBits[from[i]];
    else
        std::memcpy(to, from, take);
    std::size_t paperFrom = take;
    if (rows.width >= 0 && uint64_t(rows.width) < uint64_t(take) * 8) {
        paperFrom = static_cast<std::size_t>(rows.width / 8);
        if (const int inside = int(rows.width % 8)) {
            const uint8_t tail = uint8_t(0xFF >> inside);
            to[paperFrom] = uint8_t((to[paperFrom] & ~tail) | (rows.paper & tail));
            ++paperFrom;
        }
    }
    if (paperFrom < rowSize) std::memset(to + paperFrom, rows.paper, rowSize - paperFrom);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int writtenEntries(uint16_t bitCount) {
    switch (bitCount) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
    case 32:
        return 3;
    case 24:
        return 0;
    default:
        return -1;
    }
}

int64_t writtenFileSize(const NyBitmapInfoHeader& header) {
    const int entries = writtenEntries(header.biBitCount);
    if (entries < 0) return -1;
    const int64_t bytes =
        FileHeaderSize + InfoHeaderSize + 4 * entries +
        absolute(header.biHeight) * frame::dibRowBytes(header.biBitCount, absolute(header.biWidth));
    return bytes > 0xFFFF'FFFF ? -1 : bytes;
}

Status writeFile(const char* fileName, const HeaderBuffer& given, const PixelRows& rows) {
    const NyBitmapInfoHeader& in = given.Header;
    const int entries = writtenEntries(in.biBitCount);
    if (entries < 0) return StatusNotOneBit;
    const int64_t fileSize = writtenFileSize(in);
    if (fileSize < 0) return StatusBmpBadHeight;
    const uint32_t offBits = FileHeaderSize + InfoHeaderSize + 4 * uint32_t(entries);
    const int64_t height = absolute(in.biHeight);
    const int64_t rowBytes = frame::dibRowBytes(in.biBitCount, absolute(in.biWidth));
    const bool masks = in.biBitCount == 16 || in.biBitCount == 32;

    uint8_t head[FileHeaderSize + sizeof(HeaderBuffer)];
    putLe16(head, FileType);
    putLe32(head + 2, static_cast<uint32_t>(fileSize));
    putLe32(head + 6, 0);
    putLe32(head + 10, offBits);
    NyBitmapInfoHeader info = in;
    info.biSize = InfoHeaderSize;
    info.biHeight = static_cast<int32_t>(height);
    info.biCompression = masks ? BiBitfields : BiRgb;
    info.biSizeImage = 0;
    std::memcpy(head + FileHeaderSize, &info, sizeof info);
    uint8_t* table = head + FileHeaderSize + InfoHeaderSize;
    if (masks && in.biCompression != BiBitfields) {
        // The masks that BI_RGB stands for: 5-5-5 for 16 bits, 8-8-8 for 32.
        const bool wide = in.biBitCount == 32;
        putLe32(table, wide ? 0xFF0000 : 0x7C00);
        putLe32(table + 4, wide ? 0x00FF00 : 0x03E0);
        putLe32(table + 8, wide ? 0x0000FF : 0x001F);
    } else {
        std::memcpy(table, given.ColourTable, 4 * std::size_t(entries));
    }

    // A buffer holds at least one row.
    const std::size_t row = static_cast<std::size_t>(rowBytes);
    std::size_t capacity = std::max(row, static_cast<std::size_t>(std::min<int64_t>(fileSize, StagingBytes)));
    std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[capacity]);
    if (!staging && capacity > std::max(row, SmallStagingBytes)) {
        capacity = std::max(row, SmallStagingBytes);
        staging.reset(new (std::nothrow) uint8_t[capacity]);
    }
    if (!staging) return StatusNoMemory;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "wb"));
    if (!file) return StatusBmpCannotOpen;
    // The staging buffer does the buffering.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    Output out(file.get(), staging.get(), capacity);
    out.put(head, offBits);

    const bool topDown = in.biHeight < 0;
    const bool asItIs = !rows.lsbFirst && rows.width < 0;
    if (!topDown && rows.stride == rowBytes && asItIs) {
        out.put(rows.pixels, static_cast<std::size_t>(height * rowBytes));
    } else {
        const std::size_t take = static_cast<std::size_t>(std::min<int64_t>(rows.stride, rowBytes));
        for (int64_t i = 0; i < height; ++i) {
            const int64_t y = topDown ? height - 1 - i : i;
            assembleRow(out.space(row), rows.pixels + y * rows.stride, take, row, rows);
        }
    }
    const bool written = out.flush();
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? Status(StatusOk) : Status(StatusBmpWriteFailed);
}

} // namespace ny::bmp
