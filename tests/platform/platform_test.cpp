// The platform services as the modules use them, on whichever target the suite runs: movable
// blocks, bitmaps made from and read back as device-independent pictures, message boxes from
// any thread, debugger output, and the scripted failures and clock of the test interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nyvorn/platform.h"
#include "platform/platform.h"
#include "tests/support/files.h"

using namespace ny::platform;

namespace {

TEST(Platform, MovableBlocks) {
    // Counts are compared with this starting value, so blocks held elsewhere in the process don't
    // disturb the test.
    const long blocks = NyPlatformMemBlockCount();
    MemHandle block = memAlloc(MemMoveable | MemZeroInit, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks + 1);
    auto* bytes = static_cast<uint8_t*>(memLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(memHandle(bytes), block);
    // A second lock gives the same address and only raises the count, here from 1 to 2.
    EXPECT_EQ(memLock(block), bytes);
    EXPECT_EQ(NyPlatformMemLockCount(block), 2);
    // The result tells whether the block is still locked: the count goes from 2 to 1 and gives
    // true, then from 1 to 0 and gives false.
    EXPECT_TRUE(memUnlock(block)) << "still locked once";
    EXPECT_FALSE(memUnlock(block));
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    // A null result means the block was freed; a failure would hand the handle back.
    EXPECT_EQ(memFree(block), nullptr);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);

    // A block of no bytes can still be locked and freed.
    block = memAlloc(MemMoveable | MemZeroInit, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(memLock(block), nullptr);
    memUnlock(block);
    EXPECT_EQ(memFree(block), nullptr);
    EXPECT_EQ(memHandle(nullptr), nullptr);
}

// A 1-bit picture of 10 x 3 pixels, bottom-up, rows padded to 32 bits.
struct OneBitDib {
    // The positive height of 3 makes the picture bottom-up. The colour table has to follow the
    // header directly, because the calls are given only the header's address and find the table
    // behind it.
    NyBitmapInfoHeader header{40, 10, 3, 1, 1, 0, 0, 0, 0, 0, 0};
    NyRgbQuad table[256] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    uint8_t rows[3][4] = {{0x80, 0x40, 0, 0}, {0xF0, 0x00, 0, 0}, {0x0F, 0xC0, 0, 0}}; // bottom row first
};

TEST(Platform, OneBitPictureBecomesAMonochromeBitmapAndComesBack) {
    const long bitmaps = NyPlatformBitmapCount();
    // The same bits are tried under both colour orders, which shows that the bitmap follows the
    // table's colours and not the raw bit values.
    for (bool whiteIsOne : {true, false}) {
        SCOPED_TRACE(whiteIsOne ? "table black, white" : "table white, black");
        OneBitDib dib;
        if (!whiteIsOne) std::swap(dib.table[0], dib.table[1]);
        BitmapHandle bitmap = bitmapFromDib(&dib.header, dib.rows);
        ASSERT_NE(bitmap, nullptr);
        BitmapRecord record{};
        ASSERT_TRUE(bitmapDescribe(bitmap, &record));
        EXPECT_EQ(record.width, 10);
        EXPECT_EQ(record.height, 3);
        EXPECT_EQ(record.bitsPixel, 1) << "a 1-bit page stays usable by the 1-bit operations";
        EXPECT_EQ(record.planes, 1);
        ASSERT_EQ(record.widthBytes, 2) << "rows padded to 16 bits";

        // The bitmap holds the rows top-down with a set bit for white.
        uint8_t bits[6] = {};
        ASSERT_EQ(bitmapGetBits(bitmap, sizeof bits, bits), 6);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 2; ++i) {
                // Ten pixels fill the first byte and the top two bits of the second. The other six
                // bits are padding and may hold anything, so 0xC0 masks them out.
                const uint8_t mask = i == 0 ? 0xFF : 0xC0;
                // Index 2 - y turns the bottom-up rows over. For y = 0 and i = 0 the source byte
                // is 0x0F, expected as it is when white is one and as 0xF0 when the table is
                // swapped.
                const uint8_t expected = whiteIsOne ? dib.rows[2 - y][i] : uint8_t(~dib.rows[2 - y][i]);
                EXPECT_EQ(bits[2 * y + i] & mask, expected & mask) << "row " << y << " byte " << i;
            }

        // Read back as a black-and-white picture.
        OneBitDib back;
        // 0x55 is neither black nor white, so a table the call left unwritten fails the checks
        // below.
        std::memset(back.table, 0x55, sizeof back.table);
        std::memset(back.rows, 0x55, sizeof back.rows);
        ASSERT_EQ(bitmapToDib(bitmap, 0, 3, back.rows, &back.header), 3);
        // The OR is 0 only when all three colours are 0, and the AND below is 255 only when all
        // three are 255.
        EXPECT_EQ(back.table[0].Red | back.table[0].Green | back.table[0].Blue, 0);
        EXPECT_EQ(back.table[1].Red & back.table[1].Green & back.table[1].Blue, 255);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(back.rows[y][0], bits[2 * (2 - y)]) << y;
            EXPECT_EQ(back.rows[y][1] & 0xC0, bits[2 * (2 - y) + 1] & 0xC0) << y;
        }

        // Bits written into the bitmap are what it then holds.
        const uint8_t mark[6] = {0xAA, 0x80, 0x55, 0x40, 0xFF, 0xC0};
        EXPECT_EQ(bitmapSetBits(bitmap, sizeof mark, mark), 6);
        ASSERT_EQ(bitmapGetBits(bitmap, sizeof bits, bits), 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(bits[i] & (i % 2 ? 0xC0 : 0xFF), mark[i]) << i;
        EXPECT_TRUE(bitmapDelete(bitmap));
    }
    // Holds only if both rounds of the loop deleted their bitmap.
    EXPECT_EQ(NyPlatformBitmapCount(), bitmaps);
    EXPECT_FALSE(bitmapDelete(nullptr));
    BitmapRecord record;
    EXPECT_FALSE(bitmapDescribe(nullptr, &record));
}

TEST(Platform, TrueColourPictureRoundTrip) {
    struct {
        // Three pixels of 3 bytes take 9 bytes, and each row is padded to 12, a multiple of 32
        // bits.
        NyBitmapInfoHeader header{40, 3, -2, 1, 24, 0, 0, 0, 0, 0, 0}; // top-down
        uint8_t rows[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
                               {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0}};
    } dib;
    BitmapHandle bitmap = bitmapFromDib(&dib.header, dib.rows);
    ASSERT_NE(bitmap, nullptr);
    BitmapRecord record{};
    ASSERT_TRUE(bitmapDescribe(bitmap, &record));
    EXPECT_EQ(record.width, 3);
    EXPECT_EQ(record.height, 2);
    // The bitmap may keep more bits per pixel than the picture had, so only a lower bound is
    // checked.
    EXPECT_GE(record.bitsPixel, 24);
    // Read back bottom-up: the picture's last row comes first.
    struct {
        NyBitmapInfoHeader header{40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
        NyRgbQuad table[3];
    } info;
    uint8_t rows[2][12];
    std::memset(rows, 0xEE, sizeof rows);
    ASSERT_EQ(bitmapToDib(bitmap, 0, 2, rows, &info.header), 2);
    // Only the 9 bytes of pixels are compared, as the 3 padding bytes are not part of the picture.
    EXPECT_EQ(std::memcmp(rows[0], dib.rows[1], 9), 0);
    EXPECT_EQ(std::memcmp(rows[1], dib.rows[0], 9), 0);
    EXPECT_TRUE(bitmapDelete(bitmap));
}

// The text is copied into a string at once, so the list doesn't depend on the sender's buffer.
// `lines` must point to a vector of strings.
void NY_CALL collectLine(void* lines, const char* text) {
    static_cast<std::vector<std::string>*>(lines)->push_back(text);
}

TEST(Platform, MessageBoxesFromAnyThreadAndDebuggerOutput) {
    // The recorder has to exist before the first box is raised, since it is what answers the boxes
    // here.
    ny::test::BoxRecorder boxes;
    EXPECT_EQ(messageBox(nullptr, "GlobalAlloc failed in Memory at line 7", nullptr, BoxOk | BoxIconWarning),
              1);
    // A box shown on another thread reaches the same recorder and does not wait for a user.
    std::thread([] { messageBox(activeWindow(), "from a worker", "Nyvorn", BoxOk | BoxIconStop); }).join();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "GlobalAlloc failed in Memory at line 7");
    // The first call gave no title, and the box then carries the standard one.
    EXPECT_EQ(boxes.boxes[0].title, "Error");
    EXPECT_EQ(boxes.boxes[0].style, 0x30u);
    EXPECT_EQ(boxes.boxes[1].text, "from a worker");
    EXPECT_EQ(boxes.boxes[1].title, "Nyvorn");
    EXPECT_EQ(boxes.boxes[1].style, 0x10u);

    std::vector<std::string> lines;
    NyPlatformSetDebugHandler(collectLine, &lines);
    debugOutput("GlobalFree failed in Memory at line 9\nError: 6\n");
    // The handler holds a pointer to the local list, so it is removed before the list goes away.
    // The next output checks that nothing arrives any more.
    NyPlatformSetDebugHandler(nullptr, nullptr);
    debugOutput("not seen");
    // Text with a line break inside arrives as one piece, not split into lines.
    EXPECT_EQ(lines, std::vector<std::string>{"GlobalFree failed in Memory at line 9\nError: 6\n"});

    NyPlatformSetLastError(1234);
    EXPECT_EQ(lastError(), 1234u);
}

TEST(Platform, ScriptedFailuresAndClockBelongToTheirThread) {
    // The second allocation from here on fails, and only that one: the third succeeds again.
    NyPlatformFailAfter(NyFaultMemAlloc, 2);
    // Another thread's calls are not scripted.
    std::thread([] {
        MemHandle other = memAlloc(MemMoveable, 8);
        EXPECT_NE(other, nullptr);
        memFree(other);
    }).join();
    // The worker has already finished. Had its allocation been counted, this call would be the
    // second and would fail in place of the next one.
    MemHandle first = memAlloc(MemMoveable, 8);
    MemHandle second = memAlloc(MemMoveable, 8);
    MemHandle third = memAlloc(MemMoveable, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // The error is read after the third allocation, so this also shows that a success leaves the
    // earlier error standing.
    EXPECT_EQ(lastError(), 8u) << "not enough memory";
    EXPECT_NE(third, nullptr);
    memFree(first);
    memFree(third);

    NyPlatformFailAfter(NyFaultHeap, 1);
    EXPECT_EQ(heapAlloc(16), nullptr);
    void* block = heapAlloc(16);
    EXPECT_NE(block, nullptr);
    heapFree(block);

    // The clock starts 16 ticks before the 32-bit counter wraps and moves on by 0x20 at each read:
    // 0xFFFFFFF0 + 0x20 comes to 0x10.
    NyPlatformSetClock(0xFFFFFFF0u, 0x20, 1);
    EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(tickCount(), 0x10u);
    NyPlatformSetClock(0, 0, 0);
    const uint32_t now = tickCount();
    // The unsigned difference stays right even if the counter wraps between the two reads.
    EXPECT_LT(tickCount() - now, 1000u);
}

} // namespace
