// The stamp driver and its exports: the initialiser and version, every status and the order of the
// checks, the record read within its Length, the composed line, the font request, units and the
// write-back of the text box. The scripted text service shows what the module asked for.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "nyvorn/platform.h"
#include "stamp/driver.h"
#include "tests/stamp/stamp_support.h"
#include "tests/support/files.h"
#include "tests/support/images.h"

using namespace ny;
using namespace ny::test;

namespace {

// The 0xAA fill marks bytes the initialiser leaves alone. A size of 1000 is cut to 164, the size
// of the record it knows. With size 40 it clears AreaHeight, which lies inside those 40 bytes,
// while Units beyond them keeps its 0xAAAAAAAA, so a caller's shorter record is not overrun.
TEST(StampExports, VersionAndInitialiser) {
    EXPECT_EQ(NyStampGetVersion32(), 0x00010040u);
    EXPECT_EQ(NyStampInit32(nullptr, 164), StatusNoParameters);
    StampParams record;
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(NyStampInit32(&record, 1000), StatusOk);
    EXPECT_EQ(record.Length, 164u);
    EXPECT_EQ(record.BackColor, 0x00FFFFFFu);
    EXPECT_EQ(record.TextColor, 0u);
    EXPECT_EQ(record.Flags, 0u);
    EXPECT_EQ(record.Text[0], 0);
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(NyStampInit32(&record, 40), StatusOk);
    EXPECT_EQ(record.Length, 40u);
    EXPECT_EQ(record.AreaHeight, 0);
    EXPECT_EQ(record.Units, 0xAAAAAAAAu);
}

// A 1-bit image of 64 x 16 pixels in its own buffer, quiet, at 300 dpi.
struct SmallPage {
    // The image must be declared before the descriptor: members are initialised in declaration
    // order, and the descriptor is built from the image.
    BitImage image{64, 16, true};
    ImageDescriptor d = image.descriptor(300 | NY_QUIET);
};

// The first case breaks two rules at once, depth and planes, and must return 25 rather than 26,
// which fixes the depth check ahead of the plane check. The area cases are measured against the 64
// x 16 page: AreaLeft 64 leaves no column, and AreaTop 20 lies below the last row.
TEST(StampExports, StatusesComeInTheirOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(ImageDescriptor&, StampParams&)> change;
        uint16_t status;
    } cases[] = {
        {"8-bit image", [](ImageDescriptor& d, StampParams&) { d.BitsPerPixel = 8, d.Planes = 2; }, 25},
        {"width 0", [](ImageDescriptor& d, StampParams&) { d.Width = 0; }, 21},
        {"negative width", [](ImageDescriptor& d, StampParams&) { d.Width = -64; }, 21},
        {"height and rows 0", [](ImageDescriptor& d, StampParams&) { d.Height = 0, d.Rows = 0; }, 22},
        {"negative height", [](ImageDescriptor& d, StampParams&) { d.Height = -16; }, 22},
        {"rows beyond 2^31", [](ImageDescriptor& d, StampParams&) { d.Height = 0, d.Rows = 0x80000000u; },
         22},
        {"bytes per row 0", [](ImageDescriptor& d, StampParams&) { d.BytesPerRow = 0; }, 23},
        {"negative bytes per row", [](ImageDescriptor& d, StampParams&) { d.BytesPerRow = -8; }, 23},
        {"no pixels", [](ImageDescriptor& d, StampParams&) { d.Pixels = nullptr; }, 24},
        {"two planes", [](ImageDescriptor& d, StampParams&) { d.Planes = 2; }, 26},
        {"inches without resolution",
         [](ImageDescriptor& d, StampParams& r) {
             // A vertical resolution does not make up for a missing horizontal one: XResolution
             // holds nothing but the quiet bit here, so inches are refused with 27 although
             // YResolution is 300.
             d.XResolution = NY_QUIET, d.YResolution = 300, r.Units = 1;
         },
         27},
        {"millimetres without resolution",
         [](ImageDescriptor& d, StampParams& r) { d.XResolution = NY_QUIET, r.Units = 2; }, 27},
        {"area wider than the image", [](ImageDescriptor&, StampParams& r) { r.AreaWidth = 65; }, 44},
        {"area left of nothing", [](ImageDescriptor&, StampParams& r) { r.AreaLeft = 64; }, 44},
        {"negative area width", [](ImageDescriptor&, StampParams& r) { r.AreaWidth = -3; }, 44},
        {"area taller than the image", [](ImageDescriptor&, StampParams& r) { r.AreaHeight = 17; }, 45},
        {"area starting below the image", [](ImageDescriptor&, StampParams& r) { r.AreaTop = 20; }, 45},
        {"area in millimetres too tall",
         [](ImageDescriptor&, StampParams& r) { r.Units = 2, r.AreaHeight = 2; }, 45}, // 24 rows
    };
    for (const Case& c : cases) {
        SmallPage page;
        const auto before = page.image.bytes;
        // The flags ask for drawing, measuring and moving to the origin together, so a check made
        // too late would already have changed the pixels or the text box.
        StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE | NY_STAMP_AT_ORIGIN);
        std::strcpy(record.Text, "Hi");
        // These values differ from what the origin flag would write, so a position reset before
        // the refusal shows up in the comparison below.
        record.TextLeft = record.TextTop = 3, record.TextWidth = record.TextHeight = 5;
        c.change(page.d, record);
        // The copy is taken after the case has made its change, so the comparison sees just what
        // the call wrote.
        const StampParams recordBefore = record;
        EXPECT_EQ(NyStamp32(&page.d, &record), c.status) << c.name;
        EXPECT_EQ(page.image.bytes, before) << c.name;
        EXPECT_EQ(std::memcmp(&record, &recordBefore, sizeof record), 0) << c.name << ": record written";
    }
    SmallPage page;
    // With both pointers null the missing image is reported, so the image is checked before the
    // record.
    EXPECT_EQ(NyStamp32(nullptr, nullptr), StatusNoImage);
    EXPECT_EQ(NyStamp32(&page.d, nullptr), StatusNoParameters);
    page.d.BitsPerPixel = 8;
    EXPECT_EQ(NyStamp32(&page.d, nullptr), StatusNotOneBit) << "depth is checked before the record";
}

// The page is reached through a memory handle instead of a pointer. The lock count must be back at
// 0 after the call, because a lock left behind would pin the caller's moveable block.
TEST(StampExports, HandleIsLockedForTheCallOnly) {
    SmallPage page;
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE | NY_MEM_ZEROINIT, page.image.bytes.size());
    // Pixels is cleared so that the picture can come from nowhere but the handle.
    page.d.Pixels = nullptr;
    page.d.MemoryHandle = block;
    StampParams record = stampRecord(NY_STAMP_DRAW);
    std::strcpy(record.Text, "Hi");
    // At 300 dpi a size of 30 gives a cell 9 pixels high (3 pixels per 10), which fits in the 16
    // rows of the page.
    record.FontSize = 30;
    EXPECT_EQ(NyStamp32(&page.d, &record), StatusOk);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    // The block starts all ink (0 with PaperIsOne); the stamped cell's paper shows as set bits.
    auto* bits = static_cast<uint8_t*>(NyPlatformMemLock(block));
    bool any = false;
    for (std::size_t i = 0; i < page.image.bytes.size(); ++i) any |= bits[i] != 0;
    EXPECT_TRUE(any);
    NyPlatformMemUnlock(block);
    // The injected fault makes the module's own lock fail, which must come back as a status. It is
    // switched off again straight after the call so that it cannot reach later tests.
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NyStamp32(&page.d, &record), StatusLockFailed);
    NyPlatformFailAfter(NyFaultMemLock, 0);
    NyPlatformMemFree(block);
}

// Measuring comes before the allocation that fails, so the record already has its new width when
// the drawing gives up. The block count taken beforehand shows that the failing path leaves no
// memory behind.
TEST(StampExports, WorkingMemoryFailureLeavesTheImage) {
    SmallPage page;
    const auto before = page.image.bytes;
    const long blocks = NyPlatformMemBlockCount();
    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE);
    std::strcpy(record.Text, "Hi");
    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    EXPECT_EQ(NyStamp32(&page.d, &record), StatusNoMemory);
    NyPlatformFailAfter(NyFaultMemAlloc, 0);
    EXPECT_EQ(page.image.bytes, before);
    EXPECT_GT(record.TextWidth, 0) << "the measurement is written back whatever the drawing returned";
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
}

// Compression 1 and 2 are run-length coding, 3 is bit fields and 4 is JPEG in the DIB format. Bit
// fields pass with 16 and 32 bits and are refused with 8 and 24; an uncompressed 2-bit picture
// passes too.
TEST(StampExports, DibHeadersThatCannotBeAddressedAreRefused) {
    // 256 bytes hold the largest case, 8 x 8 pixels of 32 bits, so one buffer serves for every
    // depth in the table.
    std::vector<uint8_t> pixels(64 * 4, 0x5A);
    const auto before = pixels;
    struct Case {
        int bits;
        uint32_t compression;
        uint16_t status;
    } cases[] = {{8, 1, 32},  {4, 2, 32}, {24, 3, 32}, {8, 3, 32},
                 {32, 4, 32}, {16, 3, 0}, {32, 3, 0},  {2, 0, 0}};
    for (const Case& c : cases) {
        DibHeader dib(c.bits, 8, 8, c.compression);
        // The masks are five bits for each colour and do not overlap. They are filled in for all
        // cases, but they have a meaning only where the compression is 3.
        dib.masks()[0] = 0x7C00, dib.masks()[1] = 0x03E0, dib.masks()[2] = 0x001F;
        ImageDescriptor d{};
        d.Pixels = pixels.data();
        d.XResolution = 300 | NY_QUIET;
        StampParams record = stampRecord(NY_STAMP_DRAW);
        // An empty line: nothing to draw even where the header is fine.
        EXPECT_EQ(NyStampDIB32(&d, &record, &dib.header), c.status) << c.bits << "/" << c.compression;
        EXPECT_EQ(pixels, before);
    }
    ImageDescriptor d{};
    d.XResolution = NY_QUIET;
    StampParams record = stampRecord();
    EXPECT_EQ(NyStampDIB32(&d, &record, nullptr), StatusNoBitmap);
    EXPECT_EQ(NyStampBitmap32(&d, &record, nullptr), StatusNoBitmap);
    // The address of an ordinary int is a non-null handle that names no bitmap; it must be refused
    // with the same status as a null one.
    int notABitmap = 0;
    EXPECT_EQ(NyStampBitmap32(&d, &record, &notABitmap), StatusNoBitmap);
    // The last two calls fix the order of the checks for the bitmap form: the image first, then
    // the record, then the bitmap.
    EXPECT_EQ(NyStampBitmap32(&d, nullptr, nullptr), StatusNoParameters);
    EXPECT_EQ(NyStampBitmap32(nullptr, nullptr, nullptr), StatusNoImage);
}

TEST(StampExports, ReportBoxNamesTheModule) {
    // The recorder has to exist before the call, since it collects the boxes that the call raises.
    BoxRecorder boxes;
    SmallPage page;
    // The resolution is set again without the quiet bit, because that bit would suppress the box.
    // The report appears for a successful call as well, with status 0.
    page.d.XResolution = 300;
    StampParams record = stampRecord(0);
    EXPECT_EQ(NyStamp32(&page.d, &record), StatusOk);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("NyStmp32.DLL Version 1.64\nStatus\t0\n"), std::string::npos);
}

// Driver cases through the scripted text service.
class StampDriver : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so switches such as extentFails and the
    // recorded fonts do not carry over from one test to the next. Within a test they stay until
    // they are reset.
    ScriptedText text;
    BitImage image{64, 16, true};

    // Calls the driver directly with the scripted service, without going through an export. The
    // descriptor is a local copy, so the caller sees results only in the record and in the
    // fixture's image. A yResolution of 0 lets xResolution serve for both directions.
    uint32_t stamp(StampParams& record, uint32_t xResolution = 300, uint32_t yResolution = 0) {
        ImageDescriptor d = image.descriptor(xResolution);
        d.YResolution = yResolution;
        frame::Call call;
        plainCall(call, d, &record);
        const uint32_t status = stamp::stampPixels(call, text);
        call.unlock();
        return status;
    }
    // The bitmap form: the scripted service records where the line is drawn.
    uint32_t stampBitmap(StampParams& record, int bits = 24, uint32_t xResolution = 300,
                         uint32_t yResolution = 0) {
        frame::Call call;
        call.form = frame::Form::Bitmap;
        call.params = &record;
        // 64 * 4 bytes is enough for a row at any depth up to 32 bits, so the row size need not
        // follow the bits argument.
        call.image.Width = 64, call.image.Height = 16, call.image.BytesPerRow = 64 * 4, call.image.Planes = 1;
        call.image.BitsPerPixel = uint16_t(bits), call.image.XResolution = xResolution;
        call.image.YResolution = yResolution;
        // The handle is just a non-null number and must never be dereferenced; size and depth come
        // from the descriptor filled in above.
        return stamp::stampBitmap(call, reinterpret_cast<platform::BitmapHandle>(1), text);
    }
};

// The counter is padded with zeros to eight characters, and the sign is one of them: -42 becomes
// -0000042. Longer numbers are not cut, so INT_MIN gives all eleven characters. Mode 2 puts two
// spaces between text and counter even when the text is empty, and the unknown mode 9 behaves like
// mode 0.
TEST_F(StampDriver, ComposesTheLineOfEachTextMode) {
    struct Case {
        uint32_t mode;
        int32_t counter;
        const char* text;
        std::string line;
    } cases[] = {
        {1, 42, "Page", "00000042"},       {1, -42, "Page", "-0000042"},    {2, 42, "Page", "Page  00000042"},
        {2, 123456789, "", "  123456789"}, {1, INT_MIN, "", "-2147483648"}, {0, 42, "Page", "Page"},
        {9, 42, "Page", "Page"},
    };
    for (const Case& c : cases) {
        StampParams record = stampRecord(NY_STAMP_MEASURE);
        record.TextMode = c.mode, record.Counter = c.counter;
        std::strcpy(record.Text, c.text);
        ASSERT_EQ(stamp(record), StatusOk);
        EXPECT_EQ(text.lastLine, c.line);
        // Stamping does not advance the counter; a caller that numbers pages has to do so itself.
        EXPECT_EQ(record.Counter, c.counter);
    }
}

// Neither field holds a terminating zero. The line must stop after 63 characters of Text and the
// face name after 31, so a read that ran on into the following fields would show as a longer
// string.
TEST_F(StampDriver, FixedTextsAreReadWithinTheirFields) {
    StampParams record = stampRecord(NY_STAMP_MEASURE);
    record.TextMode = 2, record.Counter = 42;
    std::memset(record.Text, 'A', sizeof record.Text);
    std::memset(record.FaceName, 'F', sizeof record.FaceName);
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_EQ(text.lastLine, std::string(63, 'A') + "  00000042");
    ASSERT_EQ(text.fonts.size(), 1u);
    EXPECT_EQ(std::string(text.fonts[0].faceName), std::string(31, 'F'));
}

// The expected heights are the size times the whole hundreds of the resolution, at least 1,
// divided by 10 and cut toward zero. So 120 at 250 dpi gives 120 * 2 / 10 = 24, and 5 at 50 dpi
// gives 0. Size 0 stands for 16 pixels per hundred, 48 at 300 dpi. A given YResolution takes the
// place of XResolution, and a negative size keeps its sign.
TEST_F(StampDriver, FontRequestFollowsTheRecord) {
    struct Case {
        int32_t fontSize;
        uint32_t xResolution, yResolution;
        int32_t height;
    } cases[] = {
        {120, 300, 0, 36}, {120, 96, 0, 12}, {120, 250, 0, 24},   {120, 300, 96, 12}, {120, 50, 0, 12},
        {0, 300, 0, 48},   {0, 99, 0, 16},   {-120, 300, 0, -36}, {5, 50, 0, 0},
    };
    for (const Case& c : cases) {
        // The service appends each request to its list, so it is emptied to make entry 0 the one
        // from this case.
        text.fonts.clear();
        StampParams record = stampRecord(0);
        record.FontSize = c.fontSize;
        ASSERT_EQ(stamp(record, c.xResolution, c.yResolution), StatusOk);
        ASSERT_EQ(text.fonts.size(), 1u);
        EXPECT_EQ(text.fonts[0].height, c.height)
            << c.fontSize << " at " << c.xResolution << "/" << c.yResolution;
    }
    text.fonts.clear();
    StampParams record = stampRecord(0);
    record.Style = NY_STAMP_BOLD | NY_STAMP_ITALIC | NY_STAMP_UNDERLINE | NY_STAMP_STRIKEOUT;
    ASSERT_EQ(stamp(record), StatusOk);
    const platform::FontDescription& f = text.fonts[0];
    EXPECT_STREQ(f.faceName, "Arial");
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.width, 0);
    // The sum is 3 when the three flags are 1 each.
    EXPECT_EQ(f.italic + f.underline + f.strikeOut, 3);
    EXPECT_EQ(f.charSet, 0xEE) << "the rest stays the system font's";
    EXPECT_EQ(f.pitchAndFamily, 0x22);
    text.fonts.clear();
    std::strcpy(record.FaceName, "Courier New");
    record.Style = 0;
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_STREQ(text.fonts[0].faceName, "Courier New");
    EXPECT_EQ(text.fonts[0].weight, 400);
    EXPECT_EQ(text.openFonts, 0) << "every font is released";
}

// A cell beyond the largest is refused before any font is made (300 dpi: 3 pixels per 10).
TEST_F(StampDriver, LargestCell) {
    // 6827 * 3 / 10 is 2048.1, cut to 2048 and accepted; 6830 gives 2049 and is refused with 46.
    // The limit applies to the magnitude, so negative sizes behave alike. Spelling out std::pair
    // in the first entry fixes the element type for the braced entries after it.
    for (const auto& [fontSize, status] : {std::pair{6827, 0}, {-6827, 0}, {6830, 46}, {-6830, 46}}) {
        text.fonts.clear();
        StampParams record = stampRecord(0);
        record.FontSize = fontSize;
        EXPECT_EQ(stamp(record), status) << fontSize;
        EXPECT_EQ(text.fonts.size(), status ? 0u : 1u) << fontSize;
    }
}

// Unit 2 is millimetres: 10 * 300 / 25.4 is 118.1, so 118 pixels. Unit 1 is hundredths of an inch,
// and each axis uses its own resolution: 100 at 300 dpi gives 300, and 50 at 200 dpi gives 100.
// Pixel positions may be negative and need no resolution.
TEST_F(StampDriver, PositionsConvertFromTheirUnits) {
    struct Case {
        uint32_t units;
        int32_t left, top;
        uint32_t xResolution, yResolution;
        int32_t x, y;
    } cases[] = {
        {2, 10, 10, 300, 0, 118, 118},
        {1, 100, 50, 300, 200, 300, 100},
        {0, 7, -3, 0, 0, 7, -3},
        {5, 7, 9, 0, 0, 7, 9}, // an unknown unit is pixels, resolution or not
    };
    for (const Case& c : cases) {
        StampParams record = stampRecord(NY_STAMP_DRAW);
        record.Units = c.units, record.TextLeft = c.left, record.TextTop = c.top;
        ASSERT_EQ(stampBitmap(record, 24, c.xResolution, c.yResolution), StatusOk);
        EXPECT_EQ(text.drawX, c.x);
        EXPECT_EQ(text.drawY, c.y);
    }
    // The origin flag overrides the position of 40 and also writes the zeros back to the record,
    // although no measurement was asked for.
    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_AT_ORIGIN);
    record.TextLeft = record.TextTop = 40;
    ASSERT_EQ(stampBitmap(record), StatusOk);
    EXPECT_EQ(text.drawX, 0);
    EXPECT_EQ(text.drawY, 0);
    EXPECT_EQ(record.TextLeft, 0);
    EXPECT_EQ(record.TextTop, 0);
}

TEST_F(StampDriver, MeasureWritesTheExtentInTheRecordsUnits) {
    // At 300 dpi, 300 pixels are one inch, or 100 hundredths, and 36 pixels are 12 hundredths. The
    // 999s below are there to be overwritten.
    text.width = 300, text.height = 36;
    const auto before = image.bytes;
    StampParams record = stampRecord(NY_STAMP_MEASURE);
    record.Units = 1, record.TextWidth = 999, record.TextHeight = 999, record.TextLeft = 5;
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_EQ(record.TextWidth, 100);
    EXPECT_EQ(record.TextHeight, 12);
    EXPECT_EQ(record.TextLeft, 5) << "only the measured fields are written";
    EXPECT_EQ(image.bytes, before) << "measuring draws nothing";
    EXPECT_EQ(text.renders, 0);

    // A failed measurement leaves the box as it was: with StampMeasure that is an empty box.
    text.extentFails = true;
    record = stampRecord(NY_STAMP_MEASURE | NY_STAMP_DRAW);
    record.TextWidth = 999;
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_EQ(record.TextWidth, 0);
    EXPECT_EQ(image.bytes, before);
    // Without StampMeasure the record's own size serves.
    record = stampRecord(NY_STAMP_DRAW);
    // The extent query is still failing here, so the size of the box can only come from the
    // record. The script gets the same 10 x 2 so that the rendered cell agrees with it.
    record.TextWidth = text.width = 10, record.TextHeight = text.height = 2;
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_NE(image.bytes, before);
    EXPECT_EQ(record.TextWidth, 10);
}

TEST_F(StampDriver, FailuresOfTheTextServiceAreReported) {
    const auto before = image.bytes;
    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE);
    // The rendering fails after the extent is known, which is why the record still receives the
    // width.
    text.renderFails = true;
    EXPECT_EQ(stamp(record), StatusNoBitmap);
    EXPECT_EQ(record.TextWidth, text.width) << "written back whatever the drawing returned";
    text.renderFails = false;
    text.fontFails = true;
    EXPECT_EQ(stamp(record), StatusNoBitmap);
    EXPECT_EQ(stampBitmap(record), StatusNoBitmap);
    // This has to stand before the last call of the test, which succeeds and draws on the image.
    EXPECT_EQ(image.bytes, before);
    text.fontFails = false;
    text.systemFontFails = true;
    text.fonts.clear();
    EXPECT_EQ(stamp(record), StatusOk);
    // The fallback cell goes through the same scaling as the default size: 16 * 3 at 300 dpi.
    EXPECT_EQ(text.fonts[0].height, 48) << "a 16-pixel cell when the system font cannot be described";
}

TEST_F(StampDriver, RecordIsReadAndWrittenOnlyWithinItsLength) {
    text.width = 30, text.height = 9;
    // Length 20 covers TextWidth (16-19) but not TextHeight (20-23).
    uint8_t raw[sizeof(StampParams)];
    // The record is laid over raw bytes filled with 0x77 so that any write past Length can be
    // seen. TextLeft and TextTop lie within the 20 bytes and would be read as 0x77777777, so they
    // are cleared.
    std::memset(raw, 0x77, sizeof raw);
    StampParams& record = *reinterpret_cast<StampParams*>(raw);
    record.Length = 20, record.Flags = NY_STAMP_MEASURE, record.TextLeft = 0, record.TextTop = 0;
    ASSERT_EQ(stamp(record), StatusOk);
    EXPECT_EQ(record.TextWidth, 30);
    // The loop starts at TextHeight: the measured height of 9 is dropped because its field is
    // outside the record.
    for (std::size_t i = 20; i < sizeof raw; ++i)
        ASSERT_EQ(raw[i], 0x77) << "byte " << i << " is beyond Length";
    ASSERT_EQ(text.fonts.size(), 1u);
    EXPECT_STREQ(text.fonts[0].faceName, "Arial") << "fields beyond Length are their defaults";
}

TEST_F(StampDriver, ColoursNeedTheFlagMoreThanOneBitAndTheirFields) {
    // An 8-bit picture whose palette holds black at 0, white at 1, red at 2 and blue at 3.
    DibHeader dib(8, 4, -1);
    // Palette entries are stored blue, green, red, while the record's colours have red in the
    // lowest byte. So {0, 0, 255, 0} and TextColor 0x000000FF are the same red, and {255, 0, 0, 0}
    // matches BackColor 0x00FF0000.
    dib.table[0] = {0, 0, 0, 0}, dib.table[1] = {255, 255, 255, 0}, dib.table[2] = {0, 0, 255, 0};
    dib.table[3] = {255, 0, 0, 0};
    text.width = 2, text.height = 1;
    // Column 0 is text and column 1 is the cell's background, so one row shows both colours side
    // by side, and pixel 2 lies just outside the cell.
    text.pattern = [](int i, int) { return i == 0; };
    struct Case {
        uint32_t length, flags;
        uint8_t textPixel, cellPixel;
    } cases[] = {
        {164, NY_STAMP_DRAW | NY_STAMP_USE_COLORS, 2, 3},
        {164, NY_STAMP_DRAW, 0, 1},
        {156, NY_STAMP_DRAW | NY_STAMP_USE_COLORS, 0, 1},
        {160, NY_STAMP_DRAW | NY_STAMP_USE_COLORS, 2, 1}, // TextColor covered, BackColor not
    };
    for (const Case& c : cases) {
        uint8_t pixels[4] = {9, 9, 9, 9};
        StampParams record = stampRecord(c.flags);
        record.Length = c.length, record.TextColor = 0x000000FF, record.BackColor = 0x00FF0000;
        frame::Call call;
        dibCall(call, &dib.header, pixels, &record, 300);
        ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
        EXPECT_EQ(pixels[0], c.textPixel) << c.length << "/" << c.flags;
        EXPECT_EQ(pixels[1], c.cellPixel) << c.length << "/" << c.flags;
        EXPECT_EQ(pixels[2], 9);
    }
    // Colours are not for 1-bit pictures: black on white, whatever the record says.
    DibHeader mono(1, 8, 1);
    mono.table[0] = {0, 0, 0, 0}, mono.table[1] = {255, 255, 255, 0};
    uint8_t pixels[4] = {0xFF, 0, 0, 0};
    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_USE_COLORS);
    // The record asks for white on black, the reverse of what must appear. Had it been obeyed, the
    // first byte would be 0xBF instead of 0x7F.
    record.TextColor = 0x00FFFFFF, record.BackColor = 0;
    frame::Call call;
    dibCall(call, &mono.header, pixels, &record, 300);
    ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
    EXPECT_EQ(pixels[0], 0x7F) << "black text (index 0) then the white cell (index 1)";
    // Set to a value that is not black, so the 0 checked after the call must have been put there
    // by the call.
    text.drawText = 1;
    record.Flags = NY_STAMP_DRAW | NY_STAMP_USE_COLORS;
    ASSERT_EQ(stampBitmap(record, 1), StatusOk);
    EXPECT_EQ(text.drawText, 0u);
    EXPECT_EQ(text.drawBack, 0x00FFFFFFu);
    ASSERT_EQ(stampBitmap(record, 32), StatusOk);
    EXPECT_EQ(text.drawText, 0x00FFFFFFu);
    EXPECT_EQ(text.drawBack, 0u);
}

TEST_F(StampDriver, ColourTableHasBiClrUsedEntries) {
    // Entry 5 is the exact text colour but lies beyond a two-entry table; a count above 2^bits is
    // the whole table.
    struct Case {
        uint32_t clrUsed;
        uint8_t textPixel;
    } cases[] = {{2, 1}, {0, 5}, {300, 5}, {6, 5}};
    for (const Case& c : cases) {
        DibHeader dib(4, 2, 1);
        dib.header.biClrUsed = c.clrUsed;
        // The grey filling keeps the unused entries from being a good match for either colour.
        for (auto& q : dib.table) q = {200, 200, 200, 0};
        // Within two entries the dark red at 1 is the nearest to pure red. A count of 6 is the
        // smallest that reaches the exact match at 5, while 0 and 300 open all 16 entries.
        dib.table[0] = {255, 255, 255, 0}, dib.table[1] = {0, 0, 90, 0}, dib.table[5] = {0, 0, 255, 0};
        text.width = 1, text.height = 1;
        uint8_t pixels[4] = {};
        StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_USE_COLORS);
        record.TextColor = 0x000000FF, record.BackColor = 0x00FFFFFF;
        frame::Call call;
        dibCall(call, &dib.header, pixels, &record, 300);
        ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
        // The left pixel of a 4-bit picture is in the high half of its byte.
        EXPECT_EQ(pixels[0] >> 4, c.textPixel) << "biClrUsed " << c.clrUsed;
    }
}

// The cell covers pixels 20 to 59, bytes 2 to 7 of a row, and rows 14 to 18. Just bytes 2 and 3 of
// rows 14 and 15 exist. An unclipped write in row 15 would land at offsets 64 to 67, exactly the
// four guard bytes behind the picture.
TEST_F(StampDriver, NarrowRowsAreNeverWrittenPastBytesPerRow) {
    // Width says 64 pixels, but each row holds only 4 bytes: the last row ends the buffer.
    std::vector<uint8_t> pixels(4 * 16 + 4, 0x33);
    ImageDescriptor d = image.descriptor(300);
    d.Pixels = pixels.data(), d.BytesPerRow = 4;
    StampParams record = stampRecord(NY_STAMP_DRAW);
    record.TextLeft = 20, record.TextTop = 14, text.width = 40, text.height = 5;
    frame::Call call;
    plainCall(call, d, &record);
    ASSERT_EQ(stamp::stampPixels(call, text), StatusOk);
    for (std::size_t i = 4 * 16; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0x33);
    // The part of the cell that does fit must still be drawn: this is the last byte of row 14,
    // pixels 24 to 31.
    EXPECT_NE(pixels[4 * 14 + 3], 0x33);
}

} // namespace
