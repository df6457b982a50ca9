// Hostile image records through every image module's public exports: strides short by one byte
// and by many, memory blocks a byte or a row short, zero and huge sizes, missing and freed handles,
// sizes whose product wraps. Each case is the documented status, and a refused call leaves the
// block as it was, locked no more and no block left behind. The pixels always come from a
// MemoryHandle block of exactly the bytes the case names, so under AddressSanitizer any byte read
// or written outside it stops the run.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "nyvorn/despeckle.h"
#include "nyvorn/line.h"
#include "nyvorn/platform.h"
#include "nyvorn/skew.h"
#include "nyvorn/stamp.h"
#include "tests/support/files.h"

namespace {

enum Module { Line, Skew, Despeckle, CodeOne, BmpWrite, Stamp, Modules };
const char* const moduleNames[Modules] = {"NyLine32", "NySkew32", "NyDspk32",
                                          "Ny5w32",   "Ny1bmp32", "NyStmp32"};

using Statuses = std::array<uint32_t, Modules>;

// The answer every module gives to one record.
Statuses all(uint32_t status) {
    Statuses s;
    s.fill(status);
    return s;
}

constexpr int64_t kNoBlock = -1;    // neither pixels nor a handle
constexpr int64_t kFreedBlock = -2; // a handle whose block was freed before the call

struct Case {
    std::string what;
    int32_t width, height;
    uint32_t rows;
    int32_t bytesPerRow;
    int64_t blockBytes;
    Statuses expected; // by Module
};

constexpr int32_t kHeight = 160;
constexpr int32_t kStride = 28; // the rows padded to 32 bits, as a DIB of either width has them

// Statuses of a row too short for the width: line removal, deskew and despeckle refuse it; the
// Code One writer, the BMP writer and the stamp clip every row to BytesPerRow, as their headers say.
const Statuses shortRows{StatusLineBadBytesPerRow, StatusSkewBadStride, StatusDspkBadWidth, 0, 0, 0};
// A stride of 0 or below: every module refuses it, the Code One writer a negative one as a block
// whose later rows would lie before its start.
const Statuses zeroStride{23, 23, 23, StatusC1BytesPerRowZero, 23, 23};
const Statuses negativeStride{23, 23, 23, StatusBlockTooSmall, 23, 23};

std::vector<Case> plainCases() {
    std::vector<Case> cases;
    const int64_t H = kHeight, S = kStride;
    for (const int32_t width : {200, 203}) {
        const std::string w = " (width " + std::to_string(width) + ")";
        const int32_t rb = (width + 7) / 8;
        auto add = [&](const std::string& what, int32_t wd, int32_t h, uint32_t rows, int32_t stride,
                       int64_t block, Statuses expected) {
            cases.push_back({what + w, wd, h, rows, stride, block, expected});
        };
        // Blocks that hold the rows: accepted by every module.
        add("exact block", width, kHeight, kHeight, kStride, H * S, all(0));
        add("block a row larger", width, kHeight, kHeight, kStride, H * S + S, all(0));
        add("rows exactly the width", width, kHeight, kHeight, rb, H * rb, all(0));
        add("Height below Rows, block of Height rows", width, kHeight, 2 * kHeight, kStride, H * S, all(0));
        // Blocks short of the rows.
        add("block short by one byte", width, kHeight, kHeight, kStride, H * S - 1, all(StatusBlockTooSmall));
        add("block short by one row", width, kHeight, kHeight, kStride, (H - 1) * S,
            all(StatusBlockTooSmall));
        add("block of half the rows", width, kHeight, kHeight, kStride, H / 2 * S, all(StatusBlockTooSmall));
        add("block of one row", width, kHeight, kHeight, kStride, S, all(StatusBlockTooSmall));
        add("block of one byte", width, kHeight, kHeight, kStride, 1, all(StatusBlockTooSmall));
        add("block of zero bytes", width, kHeight, kHeight, kStride, 0, all(StatusBlockTooSmall));
        add("tight rows, block short by one byte", width, kHeight, kHeight, rb, H * rb - 1,
            all(StatusBlockTooSmall));
        // Height 0: the modules that then take Rows need Rows rows; line removal does nothing and
        // the BMP writer refuses the height.
        add("Height 0, block short of Rows by one byte", width, 0, kHeight, kStride, H * S - 1,
            {0, 28, 28, 28, StatusBmpBadHeight, 28});
        // Despeckle works on Rows when Height is larger; the others on Height.
        add("Rows below Height, block of Rows rows", width, kHeight, kHeight / 2, kStride, H / 2 * S,
            {28, 28, 0, 28, 28, 28});
        // Strides short of the width, in blocks that hold them exactly.
        add("stride short by one byte", width, kHeight, kHeight, rb - 1, H * (rb - 1), shortRows);
        add("stride short by five bytes", width, kHeight, kHeight, rb - 5, H * (rb - 5), shortRows);
        add("stride of one byte", width, kHeight, kHeight, 1, H, shortRows);
        add("stride 0", width, kHeight, kHeight, 0, H * S, zeroStride);
        add("stride -1", width, kHeight, kHeight, -1, H * S, negativeStride);
        add("stride of minus a row", width, kHeight, kHeight, -kStride, H * S, negativeStride);
        add("stride -2^31", width, kHeight, kHeight, INT32_MIN, H * S, negativeStride);
        // Sizes of no image.
        add("width 0", 0, kHeight, kHeight, kStride, H * S, {0, 21, 21, 21, 21, 21});
        add("width -1", -1, kHeight, kHeight, kStride, H * S, {0, 21, 21, 21, 21, 21});
        add("width -2^31", INT32_MIN, kHeight, kHeight, kStride, H * S, {0, 21, 21, 21, 21, 21});
        add("height -1", width, -1, kHeight, kStride, H * S, {0, 22, 22, 22, 22, 22});
        add("height and rows 0", width, 0, 0, kStride, H * S, {0, 22, 22, 22, 22, 22});
        // Huge sizes in a small block.
        add("height 2^31 - 1", width, INT32_MAX, uint32_t(INT32_MAX), kStride, H * S,
            {28, 28, 28, 28, StatusBmpBadHeight, 28});
        add("Rows 2^31 - 1 with Height 0", width, 0, uint32_t(INT32_MAX), kStride, H * S,
            {0, 28, 28, 28, StatusBmpBadHeight, 28});
        add("stride 2^31 - 1", width, kHeight, kHeight, INT32_MAX, H * S,
            {28, 28, 28, 28, StatusBmpBadBytesPerRow, 28});
        // Missing pixels.
        add("neither pixels nor a handle", width, kHeight, kHeight, kStride, kNoBlock,
            {StatusNoImage, 24, 24, StatusNoMemory, 24, 24});
#if !defined(_WIN32)
        // A freed block's handle is unknown to the platform; on Windows it may name a new block.
        add("handle of a freed block", width, kHeight, kHeight, kStride, kFreedBlock,
            {24, 24, 24, StatusNoMemory, 24, 24});
#endif
    }
    auto add = [&](const std::string& what, int32_t width, int32_t height, int32_t stride, int64_t block,
                   Statuses expected) {
        cases.push_back({what, width, height, uint32_t(height), stride, block, expected});
    };
    // A width too large for its stride, in a block that holds the rows: line removal refuses the
    // width before it would read a row.
    add("width 2^31 - 1", INT32_MAX, kHeight, kStride, H * S, {StatusLineTooLarge, 23, 21, 0, 0, 0});
    // Products that wrap: 65 537 rows of 65 536 bytes are 2^32 + 65 536 bytes, 65 536 once wrapped
    // to 32 bits; 32 768 rows of 65 536 bytes are 2^31, negative in 32 bits.
    add("rows times stride wraps to the block's size", 65536 * 8, 65537, 65536, 65536,
        {28, 28, 28, 28, StatusBmpBadHeight, 28});
    add("rows times stride wraps to a negative size", 65536 * 8, 32768, 65536, 4096,
        all(StatusBlockTooSmall));
    return cases;
}

// A block of `bytes` bytes holding paper with a few ink bytes, so that each module has work to do.
NyMemoryHandle pageBlock(int64_t bytes) {
    NyMemoryHandle handle = NyPlatformMemAlloc(NY_MEM_MOVEABLE, std::size_t(bytes));
    if (!handle) return nullptr;
    auto* p = static_cast<uint8_t*>(NyPlatformMemLock(handle));
    std::memset(p, 0xFF, std::size_t(bytes));
    for (int64_t i = 0; i < bytes; i += 97) p[i] = 0x00;
    NyPlatformMemUnlock(handle);
    return handle;
}

std::vector<uint8_t> blockBytes(NyMemoryHandle handle) {
    const std::size_t n = NyPlatformMemSize(handle);
    const auto* p = static_cast<const uint8_t*>(NyPlatformMemLock(handle));
    std::vector<uint8_t> bytes(p, p + n);
    NyPlatformMemUnlock(handle);
    return bytes;
}

// The header of a 1-bit DIB with black ink on white paper, and its colour table.
struct Dib {
    NyBitmapInfoHeader header{};
    NyRgbQuad colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
};

Dib dibOf(int32_t width, int32_t height) {
    Dib d;
    d.header.biSize = sizeof d.header;
    d.header.biWidth = width;
    d.header.biHeight = height;
    d.header.biPlanes = 1;
    d.header.biBitCount = 1;
    return d;
}

// Each module called through one entry form with the module's default record.
class Calls {
  public:
    explicit Calls(const ny::test::TempDir& dir) : dir_(dir) {}

    uint32_t plain(Module m, const ImageDescriptor& d, const std::string& file) {
        return call(m, &d, nullptr, file);
    }
    uint32_t dib(Module m, const ImageDescriptor& d, const Dib& header, const std::string& file) {
        return call(m, &d, &header, file);
    }

  private:
    uint32_t call(Module m, const ImageDescriptor* d, const Dib* dib, const std::string& file) {
        const auto* h = dib ? &dib->header : nullptr;
        switch (m) {
        case Line: {
            LineParams r;
            NyLineInit32(&r, sizeof r);
            return h ? NyLineDIB32(d, &r, h) : NyLine32(d, &r);
        }
        case Skew: {
            SkewParams r;
            NySkewInit32(&r, sizeof r);
            return h ? NySkewDIB32(d, &r, h) : NySkew32(d, &r);
        }
        case Despeckle: {
            DespeckleParams r;
            NyDspkInit32(&r, sizeof r);
            return h ? NyDspkDIB32(d, &r, h) : NyDspk32(d, &r);
        }
        case CodeOne: {
            CodeOneWriteParams r;
            NyCodeOneWriteInit(&r, sizeof r);
            r.Data = "HOSTILE";
            return h ? NyCodeOneWriteDIB(d, &r, h) : NyCodeOneWrite(d, &r);
        }
        case BmpWrite: {
            BmpWriteParams r;
            NyBmpWriteInit(&r, sizeof r);
            const std::string name = dir_.path(file).string();
            r.FileName = name.c_str();
            r.Mode = NY_BMP_MODE_QUIET;
            return h ? NyBmpWriteDIB(d, &r, h) : NyBmpWrite(d, &r);
        }
        case Stamp: {
            StampParams r;
            NyStampInit32(&r, sizeof r);
            std::strcpy(r.Text, "HOSTILE 0123");
            return h ? NyStampDIB32(d, &r, h) : NyStamp32(d, &r);
        }
        case Modules:
            break;
        }
        return 0xFFFFFFFFu;
    }

    const ny::test::TempDir& dir_;
};

ImageDescriptor descriptor(const Case& c, NyMemoryHandle handle) {
    ImageDescriptor d{};
    d.Width = c.width;
    d.Height = c.height;
    d.Rows = c.rows;
    d.BytesPerRow = c.bytesPerRow;
    d.Planes = 1;
    d.BitsPerPixel = 1;
    d.XResolution = 300 | NY_QUIET;
    d.YResolution = 300;
    d.Size = sizeof d;
    d.MemoryHandle = handle;
    d.PaperIsOne = 1;
    return d;
}

// Runs one module on one block: the status, and for a refused call the block as it was, unlocked,
// no block made or lost, and no file written.
template <class Run>
void expectAnswer(const std::string& what, Module m, int64_t block, uint32_t expected,
                  const ny::test::TempDir& dir, Run run) {
    SCOPED_TRACE(std::string(moduleNames[m]) + ": " + what);
    NyMemoryHandle handle = block >= 0 ? pageBlock(block) : block == kFreedBlock ? pageBlock(16) : nullptr;
    if (block >= 0 || block == kFreedBlock) {
        ASSERT_NE(handle, nullptr);
    }
    if (block == kFreedBlock) {
        ASSERT_EQ(NyPlatformMemFree(handle), nullptr);
    }
    const std::vector<uint8_t> before = block >= 0 ? blockBytes(handle) : std::vector<uint8_t>{};
    const long blocks = NyPlatformMemBlockCount();
    const std::string file = "out.bmp";
    std::filesystem::remove(dir.path(file));

    EXPECT_EQ(run(handle, file), expected);

    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    if (block >= 0) {
        EXPECT_EQ(NyPlatformMemLockCount(handle), 0);
        if (expected != 0) {
            EXPECT_TRUE(blockBytes(handle) == before) << "a refused call changed the pixels";
        }
        NyPlatformMemFree(handle);
    }
    if (m == BmpWrite) {
        EXPECT_EQ(std::filesystem::exists(dir.path(file)), expected == 0);
    }
}

TEST(HostileRecords, PlainFormGivesEachModulesStatusAndTouchesNoByteOutsideTheBlock) {
    const ny::test::TempDir dir;
    Calls modules(dir);
    for (const Case& c : plainCases())
        for (int m = 0; m < Modules; ++m)
            expectAnswer(c.what, Module(m), c.blockBytes, c.expected[m], dir,
                         [&](NyMemoryHandle handle, const std::string& file) {
                             return modules.plain(Module(m), descriptor(c, handle), file);
                         });
}

// The DIB form takes its sizes from the header and its pixels from the caller's handle: a block
// short of the header's rows is refused the same way, bottom-up or top-down.
TEST(HostileRecords, DibFormRefusesABlockShortOfTheHeadersRows) {
    struct DibCase {
        const char* what;
        int32_t biWidth, biHeight;
        int64_t blockBytes;
        uint32_t expected;
    };
    const int64_t H = kHeight, S = kStride;
    const DibCase cases[] = {
        {"exact block", 200, kHeight, H * S, 0},
        {"exact block, top-down", 203, -kHeight, H * S, 0},
        {"block short by one byte", 200, kHeight, H * S - 1, StatusBlockTooSmall},
        {"block short by one byte, top-down", 203, -kHeight, H * S - 1, StatusBlockTooSmall},
        {"block short by one row", 200, kHeight, (H - 1) * S, StatusBlockTooSmall},
        {"block of zero bytes", 200, kHeight, 0, StatusBlockTooSmall},
        {"a million rows in a page's block", 200, 1 << 20, H * S, StatusBlockTooSmall},
        {"a million rows top-down in a page's block", 203, -(1 << 20), H * S, StatusBlockTooSmall},
        {"rows of 2^27 bytes in a page's block", 1 << 30, 4, H * S, StatusBlockTooSmall},
    };
    const ny::test::TempDir dir;
    Calls modules(dir);
    for (const DibCase& c : cases) {
        const Dib header = dibOf(c.biWidth, c.biHeight);
        for (int m = 0; m < Modules; ++m) {
            // Line removal refuses sides beyond 32 767 pixels, once the block is known to hold them.
            const bool tooLarge = (c.biWidth > NY_LINE_MAX_SIDE || std::abs(c.biHeight) > NY_LINE_MAX_SIDE);
            const uint32_t expected =
                m == Line && tooLarge && c.expected == 0 ? uint32_t(StatusLineTooLarge) : c.expected;
            expectAnswer(c.what, Module(m), c.blockBytes, expected, dir,
                         [&](NyMemoryHandle handle, const std::string& file) {
                             ImageDescriptor d{};
                             d.XResolution = 300 | NY_QUIET;
                             d.Size = sizeof d;
                             d.MemoryHandle = handle;
                             return modules.dib(Module(m), d, header, file);
                         });
        }
    }
}

// Ny5w32's data block: DataLength, or the zero that ends the data when it is 0, must lie inside it.
TEST(HostileRecords, CodeOneRefusesDataLongerThanItsBlock) {
    struct DataCase {
        const char* what;
        int64_t blockBytes; // kNoBlock: no data at all
        bool endsWithZero;
        uint32_t dataLength;
        uint32_t expected;
    };
    const DataCase cases[] = {
        {"DataLength the block's size", 12, false, 12, 0},
        {"DataLength 0, a zero at the block's end", 12, true, 0, 0},
        {"DataLength one byte beyond the block", 12, false, 13, StatusC1DataBlockTooSmall},
        {"DataLength 2^32 - 1", 12, false, 0xFFFFFFFFu, StatusC1DataBlockTooSmall},
        {"DataLength 0 and no zero in the block", 12, false, 0, StatusC1DataBlockTooSmall},
        {"DataLength 2 in a block of one byte", 1, false, 2, StatusC1DataBlockTooSmall},
        {"neither Data nor DataHandle", kNoBlock, false, 4, StatusC1NoData},
    };
    const int64_t pageBytes = int64_t(kHeight) * kStride;
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.what);
        NyMemoryHandle data = nullptr;
        if (c.blockBytes >= 0) {
            data = NyPlatformMemAlloc(NY_MEM_MOVEABLE, std::size_t(c.blockBytes));
            ASSERT_NE(data, nullptr);
            auto* p = static_cast<char*>(NyPlatformMemLock(data));
            std::memset(p, 'A', std::size_t(c.blockBytes));
            if (c.endsWithZero) p[c.blockBytes - 1] = 0;
            NyPlatformMemUnlock(data);
        }
        NyMemoryHandle page = pageBlock(pageBytes);
        const std::vector<uint8_t> before = blockBytes(page);
        Case geometry{"", 200, kHeight, kHeight, kStride, pageBytes, {}};
        const ImageDescriptor d = descriptor(geometry, page);
        CodeOneWriteParams r;
        NyCodeOneWriteInit(&r, sizeof r);
        r.DataHandle = data;
        r.DataLength = c.dataLength;

        EXPECT_EQ(NyCodeOneWrite(&d, &r), c.expected);

        if (c.expected != 0) {
            EXPECT_TRUE(blockBytes(page) == before) << "a refused call changed the pixels";
        }
        EXPECT_EQ(NyPlatformMemLockCount(page), 0);
        NyPlatformMemFree(page);
        if (data) {
            EXPECT_EQ(NyPlatformMemLockCount(data), 0);
            NyPlatformMemFree(data);
        }
    }
}

} // namespace
