// Device-dependent bitmaps for Linux.
//
// A bitmap holds its rows top-down, each padded to 16 bits, as the system's own bitmaps do. Made
// from a device-independent picture, a 1-bit picture stays 1-bit (a set bit is white, whatever the
// picture's colour table says) and any other depth becomes 32-bit blue-green-red-unused, the depth
// of a true-colour screen.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/faults.h"

namespace ny::platform {
namespace {

// The pixels live in `bits`. The record's own `bits` pointer stays null, so a description does not
// give out their address.
struct Bitmap {
    BitmapRecord record{};
    std::vector<uint8_t> bits;
};

struct Registry {
    std::mutex mutex;
    std::unordered_set<Bitmap*> bitmaps;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Looks the handle up before anything follows it, so a null or unregistered handle gives null. The
// lock covers the lookup only: a bitmap must not be deleted while another thread still uses the
// result.
Bitmap* find(BitmapHandle handle) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto* bitmap = static_cast<Bitmap*>(handle);
    return r.bitmaps.count(bitmap) ? bitmap : nullptr;
}

// Device-independent rows are padded to 32 bits, where create() pads to 16: a row of 16 one-bit
// pixels takes 4 bytes here and 2 there.
int64_t dibRowBytes(int64_t width, int bitCount) {
    return (bitCount * width + 31) / 32 * 4;
}

uint32_t readLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Scales a masked colour field to 8 bits.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask) {
    // An empty mask has to leave here, because the loop below would find no set bit to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    // For mask 0x7C00 the shift is 10 and top is 31, so a field value of 16 becomes 16 * 255 / 31
    // = 131.
    uint32_t top = mask >> shift;
    uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>(value * 255 / top);
}

// Colour (blue, green, red) of pixel x of a device-independent row.
void dibPixel(const uint8_t* row, int x, int bitCount, const uint8_t* table, const uint32_t masks[3],
              uint8_t bgr[3]) {
    uint32_t index;
    switch (bitCount) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        index = row[x >> 3] >> (7 - (x & 7)) & 1;
        break;
    case 2:
        index = row[x >> 2] >> (6 - 2 * (x & 3)) & 3;
        break;
    case 4:
        index = row[x >> 1] >> (x & 1 ? 0 : 4) & 15;
        break;
    case 8:
        index = row[x];
        break;
    case 16: {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        // The masks are ordered red, green, blue and the result blue, green, red, hence the
        // reversed indices.
        bgr[0] = maskedChannel(v, masks[2]);
        bgr[1] = maskedChannel(v, masks[1]);
        bgr[2] = maskedChannel(v, masks[0]);
        return;
    }
    case 24:
        std::memcpy(bgr, row + 3 * x, 3);
        return;
    default: {
        uint32_t v = readLe32(row + 4 * x);
        bgr[0] = maskedChannel(v, masks[2]);
        bgr[1] = maskedChannel(v, masks[1]);
        bgr[2] = maskedChannel(v, masks[0]);
        return;
    }
    }
    // Only the indexed depths get here. Entries are 4 bytes with blue first, and the table must
    // reach the highest index that the pixels use.
    std::memcpy(bgr, table + 4 * index, 3);
}

Bitmap* create(int32_t width, int32_t height, uint16_t planes, uint16_t bitsPixel) {
    // The width limit keeps width * 32 within 31 bits, so a row size at up to 32 bits per pixel
    // fits the record's 32-bit widthBytes.
    if (width <= 0 || height <= 0 || width > 0x7FFF'FFFF / 32) return nullptr;
    int64_t widthBytes = (int64_t(width) * bitsPixel * planes + 15) / 16 * 2;
    if (widthBytes * height > 0x7FFF'FFFF) return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap) return nullptr;
    // Allocating the pixels can throw. The record is not registered yet, so it is freed here and
    // the failure becomes a null result.
    try {
        bitmap->bits.assign(static_cast<std::size_t>(widthBytes * height), 0);
    } catch (...) {
        delete bitmap;
        return nullptr;
    }
    bitmap->record = {0, width, height, static_cast<int32_t>(widthBytes), planes, bitsPixel, nullptr};
    Registry& r = registry();
    // Registration comes last, so that find() can return a bitmap only once its record and pixels
    // are complete.
    std::lock_guard lock(r.mutex);
    r.bitmaps.insert(bitmap);
    return bitmap;
}

} // namespace

bool bitmapDescribe(BitmapHandle handle, BitmapRecord* out) {
    Bitmap* bitmap = find(handle);
    if (!bitmap || !out) return false;
    *out = bitmap->record;
    return true;
}

long bitmapGetBits(BitmapHandle handle, long bytes, void* out) {
    Bitmap* bitmap = find(handle);
    // The fault check stands last, so calls refused for their arguments do not use up the scripted
    // countdown.
    if (!bitmap || !out || bytes <= 0 || posix::injectFault(NyFaultBitmapBits)) return 0;
    long n = std::min<long>(bytes, static_cast<long>(bitmap->bits.size()));
    std::memcpy(out, bitmap->bits.data(), n);
    return n;
}

long bitmapSetBits(BitmapHandle handle, long bytes, const void* in) {
    Bitmap* bitmap = find(handle);
    if (!bitmap || !in || bytes <= 0) return 0;
    // A short input replaces only the first bytes and leaves the rest as they were; a long one is
    // cut at the bitmap's size.
    long n = std::min<long>(bytes, static_cast<long>(bitmap->bits.size()));
    std::memcpy(bitmap->bits.data(), in, n);
    return n;
}

BitmapHandle bitmapFromDib(const NyBitmapInfoHeader* header, const void* bitsIn) {
    // INT32_MIN is refused because its negation, needed for a top-down height, does not fit in
    // int32_t.
    if (!header || !bitsIn || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN)
        return nullptr;
    const int bitCount = header->biBitCount;
    if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
        bitCount != 24 && bitCount != 32)
        return nullptr;
    if (header->biCompression != 0 && header->biCompression != 3) return nullptr;
    const int32_t width = header->biWidth;
    const int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const bool bottomUp = header->biHeight > 0;
    // The colour table, or the three masks when biCompression is 3, is read straight after the
    // fixed header, so the caller must pass both as one block.
    const auto* table = reinterpret_cast<const uint8_t*>(header) + sizeof(NyBitmapInfoHeader);
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F}; // red, green, blue
    if (bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (header->biCompression == 3)
        for (int i = 0; i < 3; ++i) masks[i] = readLe32(table + 4 * i);

    Bitmap* bitmap = create(width, height, 1, bitCount == 1 ? 1 : 32);
    if (!bitmap) return nullptr;
    const int64_t srcStride = dibRowBytes(width, bitCount);
    const auto* src = static_cast<const uint8_t*>(bitsIn);
    for (int32_t y = 0; y < height; ++y) {
        // A positive height means that the source begins with the bottom row: with 4 rows, y = 0
        // reads source row 3.
        const uint8_t* srcRow = src + srcStride * (bottomUp ? height - 1 - y : y);
        uint8_t* dst = bitmap->bits.data() + int64_t(bitmap->record.widthBytes) * y;
        if (bitCount == 1) {
            // White where the colour table's entry is the lighter of the two.
            auto light = [&](int i) { return table[4 * i] + table[4 * i + 1] + table[4 * i + 2]; };
            // A table of white then black sums to 0 for entry 1 and 765 for entry 0, so the bits
            // are inverted. Equal entries count as set-is-white and the bits are copied unchanged.
            const bool setIsWhite = light(1) >= light(0);
            const int rowBytes = (width + 7) / 8;
            for (int i = 0; i < rowBytes; ++i) dst[i] = setIsWhite ? srcRow[i] : uint8_t(~srcRow[i]);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            dibPixel(srcRow, x, bitCount, table, masks, dst + 4 * x);
            // dibPixel() writes three bytes, so the unused fourth is cleared here.
            dst[4 * x + 3] = 0;
        }
    }
    return bitmap;
}

int bitmapToDib(BitmapHandle handle, unsigned firstRow, unsigned rows, void* bitsOut,
                NyBitmapInfoHeader* header) {
    Bitmap* bitmap = find(handle);
    if (!bitmap || !header) return 0;
    const BitmapRecord& rec = bitmap->record;
    const int depth = rec.bitsPixel * rec.planes;
    if (header->biBitCount == 0) {
        // Asked only for the description.
        header->biWidth = rec.width;
        header->biHeight = rec.height;
        // The size fields are written in this branch only. The height left in the header is
        // positive, so passing the same header again asks for bottom-up rows.
        header->biPlanes = 1;
        header->biBitCount = static_cast<uint16_t>(depth);
        header->biCompression = 0;
        header->biSizeImage = static_cast<uint32_t>(dibRowBytes(rec.width, depth) * rec.height);
        return rec.height;
    }
    const int bitCount = header->biBitCount;
    const bool sameDepth = bitCount == depth;
    const bool trueColour = depth == 32 && (bitCount == 24 || bitCount == 32);
    // The only change of depth on offer is from 32 to 24 bits; any other mismatch copies no rows.
    if (!sameDepth && !trueColour) return 0;
    auto* table = reinterpret_cast<uint8_t*>(header) + sizeof(NyBitmapInfoHeader);
    // The caller must leave room for two table entries after the header, as they are written even
    // when bitsOut is null.
    if (bitCount == 1) {
        const uint8_t entries[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        std::memcpy(table, entries, sizeof entries);
    }
    const int32_t height = rec.height;
    // Without a buffer the call just reports the row count, and it does so before the fault check,
    // so it does not count towards a scripted failure.
    if (!bitsOut) return height;
    if (posix::injectFault(NyFaultBitmapBits)) return 0;
    const bool bottomUp = header->biHeight > 0;
    const int64_t dstStride = dibRowBytes(rec.width, bitCount);
    auto* dst = static_cast<uint8_t*>(bitsOut);
    unsigned copied = 0;
    // With 10 rows, firstRow 8 and rows 5, two rows are copied. They go to the start of the
    // buffer, whatever firstRow is.
    for (unsigned i = 0; i < rows && firstRow + i < unsigned(height); ++i, ++copied) {
        // Row i of the output counts from the bottom for a bottom-up picture.
        const unsigned dibRow = firstRow + i;
        const int32_t y = bottomUp ? height - 1 - int32_t(dibRow) : int32_t(dibRow);
        const uint8_t* srcRow = bitmap->bits.data() + int64_t(rec.widthBytes) * y;
        uint8_t* dstRow = dst + dstStride * i;
        if (sameDepth) {
            // A 16-pixel 1-bit row has 2 bytes here and 4 in the output; the extra padding bytes
            // keep their old content.
            std::memcpy(dstRow, srcRow, std::min<int64_t>(dstStride, rec.widthBytes));
        } else {
            for (int32_t x = 0; x < rec.width; ++x)
                std::memcpy(dstRow + x * (bitCount / 8), srcRow + 4 * x, bitCount / 8);
        }
    }
    return static_cast<int>(copied);
}

bool bitmapDelete(BitmapHandle handle) {
    Registry& r = registry();
    Bitmap* bitmap;
    {
        std::lock_guard lock(r.mutex);
        bitmap = static_cast<Bitmap*>(handle);
        // Erasing under the lock decides which caller frees the bitmap, so a repeated delete
        // returns false and does not free it twice.
        if (!r.bitmaps.erase(bitmap)) return false;
    }
    delete bitmap;
    return true;
}

namespace posix {

BitmapHandle bitmapCreate(int32_t width, int32_t height, uint16_t planes, uint16_t bitsPixel,
                          const void* bits) {
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 4 && bitsPixel != 8 && bitsPixel != 16 &&
                        bitsPixel != 24 && bitsPixel != 32))
        return nullptr;
    Bitmap* bitmap = create(width, height, planes, bitsPixel);
    // The whole buffer is filled from `bits`, which must therefore hold all rows with the same
    // 16-bit padding. With null bits the pixels stay 0.
    if (bitmap && bits) std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
    return bitmap;
}

// The bits of a bitmap for drawing into it in place (the text services); null for an unknown handle.
uint8_t* bitmapBits(BitmapHandle handle, BitmapRecord* record) {
    Bitmap* bitmap = find(handle);
    if (!bitmap) return nullptr;
    if (record) *record = bitmap->record;
    // The buffer is not resized after create(), so the pointer holds until bitmapDelete(). Writes
    // through it take no lock.
    return bitmap->bits.data();
}

long bitmapCount() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<long>(r.bitmaps.size());
}

} // namespace posix
} // namespace ny::platform
