// RLE8 and RLE4 pixel data.
//
// The stream is a sequence of two-byte pairs. A pair with a nonzero count is an encoded run: count
// pixels of one value (RLE8) or of the value's two halves taken in turn, high half first (RLE4). A
// pair with count 0 is an escape: 0 ends the line, 1 ends the picture, 2 is a delta whose two
// following bytes move the position right and down, and k >= 3 is an absolute run of k pixels that
// follow, padded to a 16-bit boundary. Pixels the stream never names keep the block's zero.
//
// The position is kept in 64 bits and checked only when a run is placed, as "x >= Width or count >
// Width - x" and never as a sum, so that no position reached through deltas and line ends can wrap
// the test. The stream is read through a buffer of its own, a chunk at a time; an encoded run of
// RLE8 is one fill of bytes, one of RLE4 a fill of the whole bytes between a half-byte at each end.
#include <algorithm>
#include <cstring>

#include "bmp/bmp_format.h"
#include "bmp/reader.h"

namespace ny::bmp {
namespace {

// The file from the current position on, read a chunk at a time.
class Stream {
  public:
    explicit Stream(std::FILE* file) : file_(file) {}

    bool read(uint8_t* to, std::size_t n) {
        if (end_ - at_ >= n) {
            std::memcpy(to, buffer_ + at_, n);
            at_ += n;
            return true;
        }
        while (n > 0) {
            if (at_ == end_ && !refill()) return false;
            const std::size_t take = std::min(n, end_ - at_);
            std::memcpy(to, buffer_ + at_, take);
            at_ += take, to += take, n -= take;
        }
        return true;
    }

  private:
    bool refill() {
        at_ = 0;
        end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        return end_ > 0;
    }

    std::FILE* file_;
    uint8_t buffer_[16384];
    std::size_t at_ = 0, end_ = 0;
};

// n bytes of v. Runs of a page are mostly a few pixels long, where the library's memset costs more
// than the bytes: short runs are two overlapping stores (the page's RLE8 picture decoded in 8.4 ms
// instead of 12.9 ms).
inline void fillBytes(uint8_t* p, uint8_t v, std::size_t n) {
    if (n > 16) {
        std::memset(p, v, n);
    } else if (n >= 8) {
        const uint64_t w = 0x0101'0101'0101'0101ull * v;
        std::memcpy(p, &w, 8), std::memcpy(p + n - 8, &w, 8);
    } else if (n >= 4) {
        const uint32_t w = 0x0101'0101u * v;
        std::memcpy(p, &w, 4), std::memcpy(p + n - 4, &w, 4);
    } else {
        p[0] = v, p[n / 2] = v, p[n - 1] = v;
    }
}

// Pixel x of a 4-bit row takes v (0 to 15) in its own half of the byte.
void putNibble(uint8_t* row, uint64_t x, uint8_t v) {
    uint8_t& byte = row[x >> 1];
    byte = x & 1 ? uint8_t((byte & 0xF0) | v) : uint8_t((byte & 0x0F) | v << 4);
}

// Pixels x, x+1, ... x+count-1 of a 4-bit row take first, second, first, ... in turn.
void fillNibbles(uint8_t* row, uint64_t x, uint64_t count, uint8_t first, uint8_t second) {
    uint64_t i = 0;
    if (x & 1) {
        putNibble(row, x, first);
        i = 1;
    }
    // From here pixel x + i starts a byte; its pixel takes `first` when i is even.
    const uint8_t high = i & 1 ? second : first, low = i & 1 ? first : second;
    const uint64_t pairs = (count - i) / 2;
    // A run is at most 255 pixels, so its pairs are a small count on every target.
    if (pairs) fillBytes(row + ((x + i) >> 1), uint8_t(high << 4 | low), static_cast<std::size_t>(pairs));
    i += 2 * pairs;
    if (i < count) putNibble(row, x + i, high);
}

} // namespace

Status decodeRle(std::FILE* file, uint32_t compression, const ImageDescriptor& image, uint8_t* block) {
    const bool four = compression == BiRle4;
    const uint64_t width = uint64_t(image.Width), height = uint64_t(image.Height);
    const uint64_t stride = uint64_t(image.BytesPerRow);
    Stream in(file);
    uint64_t x = 0, y = 0;
    uint8_t pair[2];
    uint8_t absolute[256];
    for (;;) {
        if (!in.read(pair, 2)) return StatusBmpShortRead;
        const uint8_t count = pair[0], value = pair[1];
        if (count > 0) {
            if (runOutside(x, y, count, width, height)) return StatusBmpUnsupported;
            uint8_t* row = block + y * stride;
            if (four)
                fillNibbles(row, x, count, value >> 4, value & 15);
            else
                fillBytes(row + x, value, count);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0, ++y;
            break;
        case 1: // end of bitmap
            return StatusOk;
        case 2: { // delta
            uint8_t move[2];
            if (!in.read(move, 2)) return StatusBmpShortRead;
            x += move[0], y += move[1];
            break;
        }
        default: { // absolute run of `value` pixels
            if (runOutside(x, y, value, width, height)) return StatusBmpUnsupported;
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            // Runs keep to 16-bit boundaries: an odd byte count is followed by a pad byte.
            if (!in.read(absolute, bytes + (bytes & 1))) return StatusBmpShortRead;
            uint8_t* row = block + y * stride;
            if (!four) {
                std::memcpy(row + x, absolute, value);
            } else if (!(x & 1)) {
                std::memcpy(row + x / 2, absolute, value / 2);
                if (value & 1) putNibble(row, x + value - 1, absolute[value / 2] >> 4);
            } else {
                for (unsigned i = 0; i < value; ++i)
                    putNibble(row, x + i, i & 1 ? absolute[i / 2] & 15 : absolute[i / 2] >> 4);
            }
            x += value;
            break;
        }
        }
    }
}

} // namespace ny::bmp
