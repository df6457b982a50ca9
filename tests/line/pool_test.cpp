// The working-memory pool: block sizes and chunks, and every failure report reached through the
// platform's scripted failures (box text, debugger text with the error code, the source line).
#include "frame/pool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "nyvorn/platform.h"
#include "tests/support/files.h"

namespace {

using ny::frame::Pool;

TEST(Pool, BlockSizesAndChunks) {
    struct Case {
        std::size_t request;
        std::uint32_t size;
    } cases[] = {{0, 4}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 12}, {108, 112}, {109, 116}};
#ifndef _WIN32
    const long blocksBefore = NyPlatformMemBlockCount();
#endif
    Pool pool;
    ASSERT_TRUE(pool.startPool());
    for (const Case& c : cases) {
        void* block = pool.poolAlloc(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Pool::blockSize(block), c.size) << "request " << c.request;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(void*), 0u)
            << "records of addresses are aligned";
    }
    // Blocks come zero-filled and do not overlap.
    auto* a = static_cast<unsigned char*>(pool.poolAlloc(100));
    auto* b = static_cast<unsigned char*>(pool.poolAlloc(100));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i] | b[i], 0);
    EXPECT_GE(b, a + 100);
    EXPECT_EQ(pool.chunkCount(), 1u);

    // A request that does not fit the rest of the newest chunk opens a new one, even when an
    // older chunk still has room: only the newest serves.
    ASSERT_NE(pool.poolAlloc(400 * 1024), nullptr);
    EXPECT_EQ(pool.chunkCount(), 1u);
    ASSERT_NE(pool.poolAlloc(200 * 1024), nullptr); // 112 KiB left in the first chunk
    EXPECT_EQ(pool.chunkCount(), 2u);
    ASSERT_NE(pool.poolAlloc(400 * 1024), nullptr); // 312 KiB left in the second
    EXPECT_EQ(pool.chunkCount(), 3u);
    ASSERT_NE(pool.poolAlloc(200 * 1024), nullptr); // fits the second, not the newest
    EXPECT_EQ(pool.chunkCount(), 4u);
    ASSERT_NE(pool.poolAlloc(100), nullptr);
    EXPECT_EQ(pool.chunkCount(), 4u);

    // Larger than a chunk: a chunk of its own size, whole and zero.
    const std::size_t big = 3 * 1024 * 1024 + 5;
    auto* huge = static_cast<unsigned char*>(pool.poolAlloc(big));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(pool.chunkCount(), 5u);
    EXPECT_EQ(Pool::blockSize(huge), Pool::tagFor(big));
    EXPECT_EQ(huge[0] | huge[big - 1], 0);
    huge[big - 1] = 1;

    // The largest block a 512-KiB chunk can hold still goes into one.
    const std::size_t fits = 512 * 1024 - 4 - (alignof(void*) > 4 ? 4 : 0);
    ASSERT_NE(pool.poolAlloc(fits), nullptr);
    EXPECT_EQ(pool.chunkCount(), 6u);
    ASSERT_NE(pool.poolAlloc(0), nullptr);
    EXPECT_EQ(pool.chunkCount(), 7u) << "that chunk is full";

    pool.releasePool();
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_FALSE(pool.failed());
#ifndef _WIN32
    EXPECT_EQ(NyPlatformMemBlockCount(), blocksBefore) << "every chunk freed";
#endif
}

#ifndef _WIN32

// Collects the debugger output.
struct DebugRecorder {
    std::vector<std::string> texts;
    DebugRecorder() { NyPlatformSetDebugHandler(record, this); }
    ~DebugRecorder() { NyPlatformSetDebugHandler(nullptr, nullptr); }
    static void NY_CALL record(void* self, const char* text) {
        static_cast<DebugRecorder*>(self)->texts.push_back(text);
    }
};

// The source line that `report` names must be the reportError call with that message.
void expectReportLine(const std::string& report, const std::string& message) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(report, m, std::regex("(.*) in Memory at line ([0-9]+)"))) << report;
    EXPECT_EQ(m[1].str(), message);
    std::ifstream source(NYVORN_SOURCE_DIR "/frame/pool.cpp");
    ASSERT_TRUE(source) << "frame/pool.cpp not readable";
    std::string line;
    for (int n = std::stoi(m[2].str()); n > 0; --n) std::getline(source, line);
    EXPECT_NE(line.find("reportError(\"" + message + "\""), std::string::npos)
        << "line " << m[2] << ": " << line;
}

TEST(Pool, EveryFailureIsReportedWithUnitLineAndErrorCode) {
    struct Case {
        int fault;
        bool atStart; // the fault hits startPool (else releasePool)
        const char* message;
        const char* code; // the last error the failed call leaves (the heap sets none: 0 stays)
    } cases[] = {
        {NyFaultHeap, true, "malloc failed", "0"},
        {NyFaultMemAlloc, true, "GlobalAlloc failed", "8"},
        {NyFaultMemLock, true, "GlobalLock failed", "6"},
        {NyFaultMemUnlock, false, "GlobalUnlock failed", "1234"},
        {NyFaultMemFree, false, "GlobalFree failed", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const long blocksBefore = NyPlatformMemBlockCount();
        ny::test::BoxRecorder boxes;
        DebugRecorder debug;
        NyMemoryHandle newest = nullptr; // the chunk that the release handles first
        {
            Pool pool;
            if (c.atStart) {
                NyPlatformSetLastError(0);
                NyPlatformFailAfter(c.fault, 1);
                EXPECT_FALSE(pool.startPool());
                EXPECT_TRUE(pool.failed());
                EXPECT_EQ(pool.chunkCount(), 0u);
            } else {
                ASSERT_TRUE(pool.startPool());
                ASSERT_TRUE(pool.addChunk(512)); // the release goes on after the first failure
                auto* first = static_cast<std::uint8_t*>(pool.poolAlloc(0));
                newest = NyPlatformMemHandle(first - 4 - (alignof(void*) > 4 ? 4 : 0));
                ASSERT_NE(newest, nullptr);
                NyPlatformSetLastError(1234);
                NyPlatformFailAfter(c.fault, 1);
                pool.releasePool();
                EXPECT_EQ(pool.chunkCount(), 0u);
            }
            NyPlatformFailAfter(c.fault, 0);
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const auto& box = boxes.boxes[0];
        expectReportLine(box.text, c.message);
        EXPECT_EQ(box.title, "Error") << "the platform's default caption";
        EXPECT_EQ(box.style, 0x30u) << "OK button, warning icon";
        ASSERT_EQ(debug.texts.size(), 1u);
        EXPECT_EQ(debug.texts[0], box.text + "\nError: " + c.code + "\n");
        // The block that failed to be freed is still there (the test frees it); every other one is gone.
        if (c.fault == NyFaultMemFree) {
            EXPECT_EQ(NyPlatformMemBlockCount(), blocksBefore + 1);
            EXPECT_EQ(NyPlatformMemLockCount(newest), 0);
            EXPECT_EQ(NyPlatformMemFree(newest), nullptr);
        }
        EXPECT_EQ(NyPlatformMemBlockCount(), blocksBefore);
    }
}

// The error code is read before the box: a box that changes the last error does not change the report.
TEST(Pool, ErrorCodeIsReadBeforeTheBox) {
    struct ChangingBox {
        static int NY_CALL show(void*, void*, const char*, const char*, uint32_t) {
            NyPlatformSetLastError(1400);
            return 1;
        }
    };
    NyPlatformSetMessageHandler(ChangingBox::show, nullptr);
    DebugRecorder debug;
    NyPlatformSetLastError(77);
    ny::frame::reportError("GlobalLock failed", "Memory", 42);
    NyPlatformSetMessageHandler(nullptr, nullptr);
    ASSERT_EQ(debug.texts.size(), 1u);
    EXPECT_EQ(debug.texts[0], "GlobalLock failed in Memory at line 42\nError: 77\n");
}

TEST(Pool, FailedGrowthIsReportedAndSticks) {
    ny::test::BoxRecorder boxes;
    Pool pool;
    ASSERT_TRUE(pool.startPool());
    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    EXPECT_EQ(pool.poolAlloc(600 * 1024), nullptr);
    NyPlatformFailAfter(NyFaultMemAlloc, 0);
    EXPECT_TRUE(pool.failed());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    expectReportLine(boxes.boxes[0].text, "GlobalAlloc failed");
    EXPECT_NE(pool.poolAlloc(10), nullptr) << "the chunk that exists still serves";
    ASSERT_TRUE(pool.startPool());
    EXPECT_FALSE(pool.failed()) << "a new start begins afresh";
}

#endif

} // namespace
