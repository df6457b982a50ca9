#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <filesystem>

#include "nyvorn/platform.h"

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace ny::fuzz {

const std::string& inputFile(const uint8_t* data, std::size_t size) {
    static const std::string name = [] {
        std::error_code ec;
        const auto shm = std::filesystem::path("/dev/shm");
        const auto dir =
            std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        return (dir / ("nyvorn-fuzz-" + std::to_string(getpid()) + ".bin")).string();
    }();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f); // an empty input may come with no address
        std::fclose(f);
    }
    return name;
}

namespace {

int NY_CALL answerAtOnce(void*, void*, const char*, const char*, uint32_t) {
    return 1;
}

// Fills `out` with the input's remaining bytes, repeated; paper (0) when none are left.
void fillFrom(const Input& in, uint8_t* out, std::size_t n) {
    const std::size_t k = in.restSize();
    if (n == 0) return;
    if (k == 0) {
        std::memset(out, 0, n);
        return;
    }
    // The first copy, then the filled part doubled until the buffer is full.
    std::size_t filled = std::min(k, n);
    std::memcpy(out, in.rest(), filled);
    while (filled < n) {
        const std::size_t more = std::min(filled - filled % k, n - filled);
        std::memcpy(out + filled, out, more);
        filled += more;
    }
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

constexpr int kDepths[] = {1, 2, 4, 8, 16, 24, 32, 1};

} // namespace

void quietBoxes() {
    NyPlatformSetMessageHandler(answerAtOnce, nullptr);
}

Picture::Picture(Input& in, int maxSide, bool oneBitMostly, bool coreHeaders) {
    quietBoxes();
    form = static_cast<Form>(in.u8() % 3);
    const uint8_t flags = in.u8();
    useHandle = flags & 1;
    width = in.u16() % (maxSide + 1);
    height = in.u16() % (maxSide + 1);
    const uint8_t depth = in.u8();
    uint16_t planes = 1;
    if (!oneBitMostly || (depth & 7) == 0) {
        bits = kDepths[depth >> 3 & 7];
        if (depth == 0xF8) bits = in.u8() % 40; // a depth no module knows
        if (depth >> 6 == 3) planes = in.u8() % 3;
    }
    const uint32_t xres = in.u16(), yres = in.u16() % 1300;
    const bool quiet = (flags & 0x38) != 0x38;

    descriptor.Size = sizeof descriptor;
    descriptor.XResolution = xres | (quiet ? NY_QUIET : 0);
    descriptor.YResolution = yres;
    descriptor.LsbFirst = flags >> 1 & 1;
    descriptor.PaperIsOne = flags >> 2 & 1;

    if (form == Form::Plain) {
        stride = int((int64_t(width) * bits + 7) / 8) + in.u8() % 8;
        descriptor.Width = width;
        descriptor.Height = height;
        descriptor.Rows = uint32_t(height);
        descriptor.BytesPerRow = stride;
        descriptor.Planes = planes;
        descriptor.BitsPerPixel = uint16_t(bits);
    } else if (form == Form::Dib) {
        // A 40-byte information header (or a longer one, read as 40 bytes), its colour table of
        // 256 entries from the input; the height's sign chooses the row order.
        stride = int((int64_t(width) * bits + 31) / 32 * 4);
        header.assign(124 + 1024, 0);
        const uint8_t kind = in.u8();
        const uint32_t sizes[] = {40, 40, 40, 40, 108, 124, 40, in.u32()};
        put32(header.data(), sizes[kind & 7]);
        put32(header.data() + 4, uint32_t(width));
        put32(header.data() + 8, kind & 8 ? uint32_t(-height) : uint32_t(height));
        put16(header.data() + 12, planes);
        put16(header.data() + 14, uint16_t(bits));
        put32(header.data() + 16, kind & 0x10 ? in.u8() % 4 : 0);
        put32(header.data() + 24, xres * 10000 / 254);
        put32(header.data() + 28, yres * 10000 / 254);
        put32(header.data() + 32, kind & 0x20 ? in.u8() : 0);
        in.bytes(header.data() + 40, kind & 0x40 ? 1024 : 8);
        const uint32_t size = sizes[kind & 7];
        if (size > 40 && size <= 124) std::memmove(header.data() + size, header.data() + 40, 1024);
        if (coreHeaders && (kind & 0x87) == 0x87) {
            // A 12-byte core header: 16-bit sizes (bottom-up), then colour triples.
            std::memmove(header.data() + 12, header.data() + 40, 768);
            put32(header.data(), 12);
            put16(header.data() + 4, uint32_t(width));
            put16(header.data() + 6, uint32_t(height));
            put16(header.data() + 8, planes);
            put16(header.data() + 10, uint16_t(bits));
        }
    }

    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    if (form == Form::Bitmap) {
        // A bitmap's rows are padded to 16 bits.
        const std::size_t rowBytes = std::size_t((int64_t(width) * bits * planes + 15) / 16 * 2);
        std::vector<uint8_t> bits16(rowBytes * std::size_t(height) + 1);
        fillFrom(in, bits16.data(), bits16.size());
        bitmap = NyPlatformBitmapCreate(width, height, planes, uint16_t(bits), bits16.data());
        return;
    }
    if (useHandle) {
        handle = NyPlatformMemAlloc(NY_MEM_MOVEABLE, bytes);
        if (auto* p = static_cast<uint8_t*>(NyPlatformMemLock(handle))) {
            fillFrom(in, p, bytes);
            NyPlatformMemUnlock(handle);
        }
        descriptor.MemoryHandle = handle;
    } else {
        pixels.resize(bytes);
        fillFrom(in, pixels.data(), bytes);
        descriptor.Pixels = pixels.empty() ? nullptr : pixels.data();
    }
}

Picture::~Picture() {
    if (handle) NyPlatformMemFree(handle);
    if (bitmap) NyPlatformBitmapDelete(bitmap);
}

std::vector<uint8_t> Picture::snapshot() const {
    if (bitmap) {
        ImageDescriptor d{};
        NyPlatformBitmapDescribe(bitmap, &d);
        std::vector<uint8_t> out(std::size_t(d.BytesPerRow) * std::size_t(d.Height));
        if (!out.empty()) NyPlatformBitmapGetBits(bitmap, long(out.size()), out.data());
        return out;
    }
    if (handle) {
        const auto* p = static_cast<const uint8_t*>(NyPlatformMemLock(handle));
        std::vector<uint8_t> out(p, p + NyPlatformMemSize(handle));
        NyPlatformMemUnlock(handle);
        return out;
    }
    return pixels;
}

Guard::Guard(Input& in, bool injectFaults)
    : blocks_(NyPlatformMemBlockCount()), bitmaps_(NyPlatformBitmapCount()) {
    // A failing free would leave a block behind whatever the module did: not among the kinds.
    static constexpr int kKinds[] = {NyFaultMemAlloc, NyFaultMemLock,  NyFaultMemUnlock, NyFaultBitmapBits,
                                     NyFaultHeap,     NyFaultMemAlloc, NyFaultMemLock,   NyFaultHeap};
    const uint8_t fault = in.u8();
    if (injectFaults && (fault & 3) == 3) {
        faultKind_ = kKinds[fault >> 2 & 7];
        faultAfter_ = 1 + (fault >> 5);
    }
}

void Guard::arm() {
    if (faultKind_ >= 0) NyPlatformFailAfter(faultKind_, faultAfter_);
}

void Guard::disarm() {
    if (faultKind_ >= 0) NyPlatformFailAfter(faultKind_, 0);
}

void Guard::check() {
    if (checked_) return;
    checked_ = true;
    disarm();
    if (NyPlatformMemBlockCount() != blocks_) __builtin_trap(); // a block left allocated
    if (NyPlatformBitmapCount() != bitmaps_) __builtin_trap();  // a bitmap left behind
}

} // namespace ny::fuzz
