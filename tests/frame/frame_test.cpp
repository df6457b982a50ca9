// The frame that every module shares, through a small test module: initialiser, the three entry
// forms, validateImage, the colour-table rule and the report box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/entry.h"
#include "frame/record.h"
#include "nyvorn/platform.h"
#include "tests/support/files.h"
#include "tests/support/images.h"

using namespace ny;
using frame::Call;
using frame::Status;

namespace {

// Three 32-bit fields make 12 bytes, the Length that the defaults below carry.
struct TestParams {
    uint32_t Length;
    uint32_t A;
    uint32_t B;
};

// Records what the operation saw.
struct Seen {
    int calls = 0;
    ImageDescriptor image{};
    // Stays -2 when the call locked no memory handle, because run() writes it only for a locked
    // one.
    int lockCount = -2;
};
// run() is static and gets only the call, so it hands its findings to the test through this
// variable.
thread_local Seen seen;

// The smallest module that Entry accepts here: its name and version, a default record and the
// operation.
struct TestModule {
    static constexpr frame::ModuleInfo info{"NyTest32.DLL", 1, 30};
    static constexpr TestParams defaults{12, 7, 9};
    static Status run(Call& call) {
        ++seen.calls;
        // A copy, because the call's descriptor need not outlive the call. Its Pixels may be
        // compared afterwards but not read through, since a locked block or a temporary copy is
        // gone by then.
        seen.image = call.image;
        if (call.locked) seen.lockCount = NyPlatformMemLockCount(call.locked);
        // Invert the first byte so that tests see the operation ran on the pixels.
        static_cast<uint8_t*>(call.image.Pixels)[0] ^= 0xFF;
        return StatusOk;
    }
};
using Entry = frame::Entry<TestModule>;

class FrameTest : public ::testing::Test {
  protected:
    // `seen` outlives a test, so it is reset here; the box recorder is a member and is new for
    // each test.
    void SetUp() override { seen = {}; }
    test::BoxRecorder boxes;
};

TEST_F(FrameTest, InitialiserCopiesAtMostTheDefaultRecord) {
    // Length 0 still stores the Length field but nothing else. Length 8 reaches A and leaves B
    // alone, and 400 is cut to the 12 bytes of the default record.
    struct Case {
        uint32_t length, storedLength;
        TestParams expected;
    } cases[] = {
        {0, 0, {0, 0xAAAAAAAA, 0xAAAAAAAA}},
        {8, 8, {8, 7, 0xAAAAAAAA}},
        {12, 12, {12, 7, 9}},
        {400, 12, {12, 7, 9}},
    };
    for (const auto& c : cases) {
        TestParams p;
        // The fill pattern makes a field that init did not write read as 0xAAAAAAAA.
        std::memset(&p, 0xAA, sizeof p);
        EXPECT_EQ(Entry::init(&p, c.length), StatusOk);
        EXPECT_EQ(p.Length, c.storedLength);
        EXPECT_EQ(p.A, c.expected.A) << c.length;
        EXPECT_EQ(p.B, c.expected.B) << c.length;
    }
    EXPECT_EQ(Entry::init(nullptr, 12), StatusNoParameters);
    // The major version is in the upper 16 bits: 1 * 65536 + 30 = 65566.
    EXPECT_EQ(Entry::version(), 65566u);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FrameTest, EarlyFailuresShowNoBox) {
    test::BitImage image(16, 2);
    ImageDescriptor d = image.descriptor(300); // Quiet clear: a box unless the entry stops early
    TestParams p{12, 0, 0};
    EXPECT_EQ(Entry::plain(nullptr, &p), StatusNoImage);
    // Record and bitmap are both missing here, and the record is reported first.
    EXPECT_EQ(Entry::bitmap(&d, nullptr, nullptr), StatusNoParameters);
    EXPECT_EQ(Entry::dib(&d, nullptr, nullptr), StatusNoParameters);
    EXPECT_EQ(Entry::dib(&d, &p, nullptr), StatusNoBitmap);
    EXPECT_TRUE(boxes.boxes.empty());
    // The plain form finds the missing record in validateImage, after deciding on the box.
    EXPECT_EQ(Entry::plain(&d, nullptr), StatusNoParameters);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Status\t10"), std::string::npos);
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(FrameTest, PlanesAreCheckedBeforeBits) {
    test::BitImage image(16, 2);
    ImageDescriptor d = image.descriptor();
    d.Planes = 2;
    d.BitsPerPixel = 8;
    TestParams p{12, 0, 0};
    // Planes and bits are both wrong at this point, so the status shows which check comes first.
    // With one plane, the 8 bits are what remains to be refused.
    EXPECT_EQ(Entry::plain(&d, &p), StatusNotOnePlane);
    d.Planes = 1;
    EXPECT_EQ(Entry::plain(&d, &p), StatusNotOneBit);

    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 2, 2, 8, nullptr);
    // A two-plane bitmap cannot be made here; a one-plane 8-bit one gives 25.
    EXPECT_EQ(bitmap, nullptr);
    bitmap = NyPlatformBitmapCreate(16, 2, 1, 8, nullptr);
    EXPECT_EQ(Entry::bitmap(&d, &p, bitmap), StatusNotOneBit);
    NyPlatformBitmapDelete(bitmap);

    // The colour table must follow the header directly in memory, so the two are members of one
    // struct.
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad table[2];
    } dib{};
    dib.h = {40, 16, 2, 1, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Entry::dib(&d, &p, &dib), StatusNotOneBit);
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(FrameTest, DibFormBuildsTheDescriptorFromTheHeader) {
    test::BitImage image(20, 3);
    ImageDescriptor d{};
    d.Pixels = image.bytes.data();
    // Two flag bits ride above the resolution, and the operation must see plain 300 without either
    // of them.
    d.XResolution = 300 | NY_QUIET | 0x20000000u;
    d.YResolution = 200;
    TestParams p{12, 0, 0};
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad table[2];
    } dib{};
    // A negative height marks a DIB stored top row first. Both signs must give the operation a
    // Height of 3, and 20 pixels at one bit round up to a 4-byte row.
    for (int32_t height : {3, -3}) {
        dib.h = {40, 20, height, 1, 1, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(Entry::dib(&d, &p, &dib), StatusOk);
        EXPECT_EQ(seen.image.Width, 20);
        EXPECT_EQ(seen.image.Height, 3);
        EXPECT_EQ(seen.image.Rows, 3u);
        EXPECT_EQ(seen.image.BytesPerRow, 4);
        EXPECT_EQ(seen.image.XResolution, 300u);
        EXPECT_EQ(seen.image.YResolution, 200u);
        // The same pointer means that this form works on the caller's pixels, not on a copy.
        EXPECT_EQ(seen.image.Pixels, image.bytes.data());
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // Colour-table rule: which value is paper.
    struct Case {
        // Value 1 is paper only when entry 1 is the brighter one. The pair 10 and 20 shows that
        // the entries are compared with each other and not with white; equal entries give 0.
        NyRgbQuad e0, e1;
        uint8_t paperIsOne;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}, 1},
        {{255, 255, 255, 0}, {0, 0, 0, 0}, 0},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {{10, 10, 10, 0}, {20, 20, 20, 0}, 1},
    };
    for (const auto& c : cases) {
        dib.table[0] = c.e0;
        dib.table[1] = c.e1;
        ASSERT_EQ(Entry::dib(&d, &p, &dib), StatusOk);
        EXPECT_EQ(seen.image.PaperIsOne, c.paperIsOne);
    }
}

TEST_F(FrameTest, MemoryHandleIsLockedForTheOperationOnly) {
    // Eight zeroed bytes hold two rows of 4, so the operation's inversion turns the first byte
    // from 0 into 0xFF.
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE | NY_MEM_ZEROINIT, 8);
    ImageDescriptor d{};
    d.Width = 16, d.Height = 2, d.BytesPerRow = 4, d.Planes = 1, d.BitsPerPixel = 1;
    d.MemoryHandle = block;
    d.XResolution = NY_QUIET;
    TestParams p{12, 0, 0};
    ASSERT_EQ(Entry::plain(&d, &p), StatusOk);
    // The operation read this count while it ran; the next line reads it after the call, so
    // together they show one lock and its release.
    EXPECT_EQ(seen.lockCount, 1);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    EXPECT_EQ(d.Pixels, nullptr); // the caller's descriptor is never written
    auto* bytes = static_cast<uint8_t*>(NyPlatformMemLock(block));
    EXPECT_EQ(bytes[0], 0xFF);
    NyPlatformMemUnlock(block);

    // Makes the next lock fail, so the call has to report it and leave the count at 0.
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(Entry::plain(&d, &p), StatusLockFailed);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    NyPlatformMemFree(block);
}

TEST_F(FrameTest, BitmapFormWorksOnACopyAndWritesBackOnSuccess) {
    // Two rows of 16 pixels, 2 bytes each. The operation turns the first 0x0F into 0xF0, which
    // shows below that the result came back into the bitmap.
    const uint8_t bits[4] = {0x0F, 0x00, 0xF0, 0x00};
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 2, 1, 1, bits);
    ImageDescriptor d{};
    d.XResolution = 300 | NY_QUIET;
    TestParams p{12, 0, 0};
    // The baseline for finding leaks: after the success and again after the failures the count
    // must be back at this number.
    const long blocks = NyPlatformMemBlockCount();
    ASSERT_EQ(Entry::bitmap(&d, &p, bitmap), StatusOk);
    EXPECT_EQ(seen.image.PaperIsOne, 1);
    EXPECT_EQ(seen.image.BytesPerRow, 2);
    EXPECT_EQ(seen.image.XResolution, 300u);
    uint8_t after[4];
    NyPlatformBitmapGetBits(bitmap, 4, after);
    EXPECT_EQ(after[0], 0xF0);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);

    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    EXPECT_EQ(Entry::bitmap(&d, &p, bitmap), StatusNoMemory);
    // The working copy is needed before the bits can be read into it, so this failure checks that
    // the copy is freed as well.
    NyPlatformFailAfter(NyFaultBitmapBits, 1);
    EXPECT_EQ(Entry::bitmap(&d, &p, bitmap), StatusNoBitmap);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    EXPECT_EQ(Entry::bitmap(&d, &p, nullptr), StatusNoBitmap);
    NyPlatformBitmapDelete(bitmap);
}

TEST_F(FrameTest, QuietHidesTheBoxAndNeverReachesTheOperation) {
    test::BitImage image(16, 2);
    TestParams p{12, 0, 0};
    ImageDescriptor d = image.descriptor(300 | NY_QUIET);
    ASSERT_EQ(Entry::plain(&d, &p), StatusOk);
    EXPECT_TRUE(boxes.boxes.empty());
    // The flag is removed before the operation runs, so a module can use XResolution as a number.
    EXPECT_EQ(seen.image.XResolution, 300u);
    // Only the flag differs from the call above. The box then appears although the status is
    // StatusOk, so it is a report and not just an error message.
    d.XResolution = 300;
    ASSERT_EQ(Entry::plain(&d, &p), StatusOk);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Nyvorn");
    EXPECT_EQ(boxes.boxes[0].style, 0x10u); // OK button, stop icon, whatever the status
}

TEST(ReportBox, TimeFormats) {
    const frame::ModuleInfo line{"NyLine32.DLL", 1, 30};
    const std::string head =
        std::string(frame::reportBanner) + "\n\nNyLine32.DLL Version 1.30\nStatus\t25\nTime\t";
    // Units above the largest non-zero one are left out, and those below it are padded. 90061001
    // ms is 86400000 + 3600000 + 60000 + 1000 + 1: one day, hour, minute, second and millisecond.
    struct Case {
        uint32_t ms;
        const char* time;
    } cases[] = {
        {0, " 0.000"},
        {61005, " 1 : 01.005"},
        {3600000, " 1 : 00 : 00.000"},
        {90061001, " 1 : 01 : 01 : 01.001"},
    };
    for (const auto& c : cases) EXPECT_EQ(frame::reportText(line, 25, c.ms), head + c.time) << c.ms;
}

TEST(ReportBox, ElapsedTimeSurvivesATickWrap) {
    test::BoxRecorder boxes;
    const frame::ModuleInfo m{"NyTest32.DLL", 2, 5};
    NyPlatformSetClock(5, 0, 1);
    // The start tick lies 995 before the wrap to 0 and the clock stands at 5, so unsigned
    // subtraction gives 995 + 5 = 1000. A signed or wider difference would not.
    frame::report(m, 0, 0xFFFFFFFFu - 994, true); // 1000 ms before tick 5
    // The clock is reset before the assertions, because a failed ASSERT leaves the test at once
    // and later tests would keep the set time.
    NyPlatformSetClock(0, 0, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Version 2.05\nStatus\t0\nTime\t 1.000"), std::string::npos)
        << boxes.boxes[0].text;
}

} // namespace

namespace {

// An operation that fails by throwing: the export turns it into a status and nothing stays
// locked or allocated.
struct ThrowingModule {
    static constexpr frame::ModuleInfo info{"NyTest32.DLL", 1, 0};
    static constexpr TestParams defaults{12, 0, 0};
    static Status run(Call&) { throw std::bad_alloc(); }
};

TEST(FrameFailures, AnExceptionInTheOperationReleasesWhatTheCallHeld) {
    using Throwing = frame::Entry<ThrowingModule>;
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE | NY_MEM_ZEROINIT, 8);
    ImageDescriptor d{};
    d.Width = 16, d.Height = 2, d.BytesPerRow = 4, d.Planes = 1, d.BitsPerPixel = 1;
    d.MemoryHandle = block;
    d.XResolution = NY_QUIET;
    TestParams p{12, 0, 0};
    // The lambda delays the call until it runs inside guarded(), which turns std::bad_alloc into
    // StatusNoMemory.
    EXPECT_EQ(frame::guarded([&] { return Throwing::plain(&d, &p); }), StatusNoMemory);
    // A count of 0 shows that the lock was released while the exception passed through the call.
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    NyPlatformMemFree(block);

    // Taken before the bitmap is made and compared while it still exists, so the bitmap itself
    // must not count as a block.
    const long blocks = NyPlatformMemBlockCount();
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 2, 1, 1, nullptr);
    EXPECT_EQ(frame::guarded([&] { return Throwing::bitmap(&d, &p, bitmap); }), StatusNoMemory);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    NyPlatformBitmapDelete(bitmap);
}

} // namespace

namespace {

// A module with per-call state, a bitmap form that works in place, a descriptor form that needs
// its record first, and 32-bit export statuses.
struct Counted {
    int prepared = 0; // how often the check ran for this context
    uint32_t a = 0;   // what the check read from the record
};
// Holds copies, since each context belongs to a single call.
thread_local std::vector<Counted> contextsRun;
thread_local int drawnInPlace = 0;

struct ContextModule {
    static constexpr frame::ModuleInfo info{"NyTest32.DLL", 1, 0};
    static constexpr TestParams defaults{12, 0, 0};
    static constexpr bool plainNeedsRecord = true;
    using Context = Counted;
    using StatusWord = uint32_t;
    // Counting on the context itself reveals reuse: a context kept from an earlier call would
    // reach the operation with `prepared` at 2. The record is read without a null test, which
    // relies on the entry refusing a missing one first.
    static Status check(Call& call, Counted& c) {
        ++c.prepared;
        c.a = call.record<TestParams>()->A;
        return c.a == 0 ? Status(StatusNoParameters) : Status(StatusOk);
    }
    static Status run(Call&, Counted& c) {
        contextsRun.push_back(c);
        // 0x10000 is the smallest value that does not fit in 16 bits; cut to that size it would
        // become 0.
        return c.a == 0x10000 ? Status(0x10000) : Status(StatusOk);
    }
    static Status drawInBitmap(Call& call, platform::BitmapHandle) {
        ++drawnInPlace;
        // A non-fatal check works in this static function, because GoogleTest adds it to the
        // running test.
        EXPECT_EQ(call.image.Pixels, nullptr); // the bits stay in the bitmap
        EXPECT_EQ(call.image.BytesPerRow, 2);
        return StatusOk;
    }
};
using WithContext = frame::Entry<ContextModule>;

TEST(FrameContext, TheCheckFillsAFreshContextThatTheOperationReceives) {
    // The vector lives as long as the thread, so results of earlier tests must go first.
    contextsRun.clear();
    test::BitImage image(16, 2);
    const ImageDescriptor d = image.descriptor(300 | NY_QUIET);
    TestParams first{12, 5, 0}, second{12, 6, 0}, refused{12, 0, 0};
    ASSERT_EQ(WithContext::plain(&d, &first), StatusOk);
    ASSERT_EQ(WithContext::plain(&d, &second), StatusOk);
    EXPECT_EQ(WithContext::plain(&d, &refused), StatusNoParameters);
    ASSERT_EQ(contextsRun.size(), 2u); // a failed check never reaches the operation
    EXPECT_EQ(contextsRun[0].prepared, 1);
    EXPECT_EQ(contextsRun[0].a, 5u);
    EXPECT_EQ(contextsRun[1].prepared, 1); // each call starts from an empty context
    EXPECT_EQ(contextsRun[1].a, 6u);
}

TEST(FrameContext, ExportsKeepTheStatusWordAndRefuseAMissingRecordWithoutABox) {
    test::BoxRecorder boxes;
    test::BitImage image(16, 2);
    const ImageDescriptor d = image.descriptor(300); // a box unless the entry stops early
    TestParams wide{12, 0x10000, 0};
    EXPECT_EQ(WithContext::Export::plain(&d, &wide), 0x10000u); // not cut to 16 bits
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(WithContext::Export::plain(&d, nullptr), StatusNoParameters);
    // With both arguments missing, the image is reported before the record. The box count below
    // still stands at the one from the successful entry above, so neither refusal showed a box.
    EXPECT_EQ(WithContext::Export::plain(nullptr, nullptr), StatusNoImage);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(FrameContext, ABitmapDrawnInPlaceIsNeitherCopiedNorWrittenBack) {
    drawnInPlace = 0;
    const uint8_t bits[4] = {0x0F, 0x00, 0xF0, 0x00};
    NyBitmapHandle bitmap = NyPlatformBitmapCreate(16, 2, 1, 1, bits);
    ImageDescriptor d{};
    d.XResolution = 300 | NY_QUIET;
    TestParams p{12, 1, 0};
    const long blocks = NyPlatformMemBlockCount();
    // The fault stays armed during the call, so StatusOk proves that the bits were neither read
    // nor written back.
    NyPlatformFailAfter(NyFaultBitmapBits, 1); // reading the bits would fail the call
    EXPECT_EQ(WithContext::bitmap(&d, &p, bitmap), StatusOk);
    // The fault was not used up, so it is switched off before it can hit a later call.
    NyPlatformFailAfter(NyFaultBitmapBits, 0);
    EXPECT_EQ(drawnInPlace, 1);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    TestParams refused{12, 0, 0}; // the check still runs first
    EXPECT_EQ(WithContext::bitmap(&d, &refused, bitmap), StatusNoParameters);
    EXPECT_EQ(WithContext::bitmap(&d, &p, nullptr), StatusNoBitmap);
    // Still 1, so neither the refused record nor the missing bitmap got as far as the drawing.
    EXPECT_EQ(drawnInPlace, 1);
    NyPlatformBitmapDelete(bitmap);
}

} // namespace

// A record of an older, shorter version, at an odd address: the fields that Length covers whole
// are the caller's, a field it covers in part and those beyond it keep their defaults.
TEST(RecordReader, TakesOnlyWholeFieldsThatLengthCovers) {
    // The offsets are 0, 4, 6 and 8. A Length of 10 therefore covers A and B whole but only the
    // first two of C's four bytes.
    struct Record {
        uint32_t Length;
        uint16_t A;
        uint16_t B;
        uint32_t C;
    };
    const Record caller{10, 7, 8, 9}; // Length reaches into C
    unsigned char bytes[1 + sizeof caller];
    // The bytes are copied because this storage need not be aligned for Record, so the reader
    // cannot count on aligned fields either.
    std::memcpy(bytes + 1, &caller, sizeof caller);
    Record r{0, 1, 2, 3};
    frame::RecordReader reader(bytes + 1);
    reader.take(r, r.A, r.B, r.C);
    EXPECT_EQ(r.A, 7);
    EXPECT_EQ(r.B, 8);
    // The default 3 remains, neither the caller's 9 nor a mix of the two.
    EXPECT_EQ(r.C, 3u);
    uint32_t c = 0;
    // A direct read follows the same rule and reports a partly covered field by returning false.
    EXPECT_FALSE(reader.read(offsetof(Record, C), c));
    EXPECT_EQ(reader.length(), 10u);
}
