// The NySkew32 exports: initialiser and version, the checks and their order, the steps that the
// record selects, units, the write-back, and the bitmap and DIB forms.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/call.h"
#include "nyvorn/platform.h"
#include "nyvorn/skew.h"
#include "skew/driver.h"
#include "tests/skew/pages.h"
#include "tests/support/files.h"

using namespace ny;
using test::BitImage;

namespace {

// Gives the tests a record as the initialiser leaves it, so that each case sets just the fields it
// is about. The check is an EXPECT because the fatal ASSERT form returns without a value and does
// not compile in a function that returns a record.
SkewParams defaults() {
    SkewParams p;
    EXPECT_EQ(NySkewInit32(&p, sizeof p), 0);
    return p;
}

// A small page of text turned clockwise by 2 degrees.
BitImage turnedPage(bool paperIsOne = false, bool lsbFirst = false, double degrees = 2.0) {
    // The width matters to other tests: 1200 pixels fill 150 bytes, so a stride of 149 is one byte
    // short, while rows padded to four bytes take 152.
    test::TextPageOptions o;
    o.width = 1200, o.height = 900, o.degrees = degrees;
    o.left = o.right = 100, o.top = 100, o.bottom = 100, o.raggedRight = 100;
    o.paperIsOne = paperIsOne, o.lsbFirst = lsbFirst;
    return test::textPage(o);
}

TEST(SkewEntry, VersionAndDefaultRecord) {
    EXPECT_EQ(NySkewGetVersion32(), 131082u);
    // The buffer is longer than the record and filled with 0xAA, so a byte that the initialiser
    // skips or writes too far shows up. Although 100 is passed as the length, 36 bytes are filled
    // and byte 36 keeps the pattern.
    uint8_t record[100];
    std::memset(record, 0xAA, sizeof record);
    ASSERT_EQ(NySkewInit32(reinterpret_cast<SkewParams*>(record), 100), 0);
    const uint8_t expected[36] = {0x24, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,    0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record, expected, 36), 0);
    EXPECT_EQ(record[36], 0xAA) << "nothing past the record";
    EXPECT_EQ(NySkewInit32(nullptr, 36), 10);
    // With a length of 8 the initialiser stores that 8 and stops there: SkewDy lies further on and
    // still holds the fill pattern.
    SkewParams shortRecord;
    std::memset(&shortRecord, 0xAA, sizeof shortRecord);
    ASSERT_EQ(NySkewInit32(&shortRecord, 8), 0);
    EXPECT_EQ(shortRecord.Length, 8u);
    EXPECT_EQ(uint32_t(shortRecord.SkewDy), 0xAAAAAAAAu);
}

// Every failure, in the order the checks run; each leaves the pixels and the record as they were.
TEST(SkewEntry, StatusesAndTheirOrder) {
    BitImage page = turnedPage();
    // Each case edits a valid descriptor and a default record just before the call. The lambdas
    // capture nothing, which is what lets them convert to the plain function pointer in `edit`.
    struct Case {
        const char* what;
        void (*edit)(ImageDescriptor&, SkewParams&);
        uint16_t status;
    } cases[] = {
        {"width 0", [](ImageDescriptor& d, SkewParams&) { d.Width = 0; }, 21},
        {"negative width", [](ImageDescriptor& d, SkewParams&) { d.Width = -8; }, 21},
        {"height and rows 0", [](ImageDescriptor& d, SkewParams&) { d.Height = 0, d.Rows = 0; }, 22},
        {"negative height", [](ImageDescriptor& d, SkewParams&) { d.Height = -900; }, 22},
        {"rows beyond 2^31", [](ImageDescriptor& d, SkewParams&) { d.Height = 0, d.Rows = 0x80000000u; }, 22},
        {"stride 0", [](ImageDescriptor& d, SkewParams&) { d.BytesPerRow = 0; }, 23},
        {"stride below the row's bytes", [](ImageDescriptor& d, SkewParams&) { d.BytesPerRow = 149; }, 23},
        {"negative stride", [](ImageDescriptor& d, SkewParams&) { d.BytesPerRow = -152; }, 23},
        {"no pixels", [](ImageDescriptor& d, SkewParams&) { d.Pixels = nullptr; }, 24},
        {"two planes", [](ImageDescriptor& d, SkewParams&) { d.Planes = 2; }, 26},
        {"four bits", [](ImageDescriptor& d, SkewParams&) { d.BitsPerPixel = 4; }, 25},
        {"width checked before planes", [](ImageDescriptor& d, SkewParams&) { d.Width = 0, d.Planes = 2; },
         21},
        {"search in inches without resolution",
         [](ImageDescriptor& d, SkewParams&) { d.XResolution = NY_QUIET; }, 27},
        {"target in inches without resolution",
         [](ImageDescriptor& d, SkewParams& p) {
             // Detection is left out of the operations here, so the search area's units cannot be
             // the cause of the 27; it has to come from `Units`.
             d.XResolution = NY_QUIET, p.Operations = NY_SKEW_REGISTER | NY_SKEW_STRAIGHTEN, p.Units = 1;
         },
         27},
        {"pair to write back in inches without resolution",
         [](ImageDescriptor& d, SkewParams& p) {
             // Search units of 0 take the search area out of the question. What still needs a
             // resolution is the measured pair, which has to be converted to `Units` when it is
             // written back.
             d.XResolution = NY_QUIET, p.Operations = NY_SKEW_DETECT, p.SearchUnits = 0, p.Units = 2;
         },
         27},
        {"unknown method", [](ImageDescriptor&, SkewParams& p) { p.Method = 3; }, 74},
        {"margin method, search width 7 pixels",
         [](ImageDescriptor&, SkewParams& p) { p.Method = 1, p.SearchUnits = 0, p.SearchWidth = 7; }, 73},
        {"margin method, search width negative after conversion",
         [](ImageDescriptor&, SkewParams& p) { p.Method = 1, p.SearchWidth = 0x80000000u; }, 73},
        {"given skew not usable (dy 0)",
         [](ImageDescriptor&, SkewParams& p) {
             // A zero dy is refused when dx is not zero. The pair (0, 0) is a different case: it
             // means no rotation and is accepted, as GivenSkewAndNoRotation shows.
             p.Operations = NY_SKEW_STRAIGHTEN, p.SkewDx = 5, p.SkewDy = 0;
         },
         71},
        {"given skew steeper than 45 degrees",
         [](ImageDescriptor&, SkewParams& p) {
             p.Operations = NY_SKEW_STRAIGHTEN, p.SkewDx = -40, p.SkewDy = 30;
         },
         71},
        {"registration checks the skew too",
         [](ImageDescriptor&, SkewParams& p) {
             // The smallest whole step past the limit: 31 over 30 is refused, while 30 over 30,
             // exactly 45 degrees, passes in AcceptedEdges.
             p.Operations = NY_SKEW_REGISTER, p.SkewDx = 31, p.SkewDy = 30;
         },
         71},
    };
    for (const Case& k : cases) {
        BitImage work = page;
        ImageDescriptor d = work.descriptor();
        SkewParams p = defaults();
        // A recognisable pair, set before the edit so that a case can replace it. If a failing
        // call wrote a measured skew back, these values would change.
        p.SkewDx = 123, p.SkewDy = 456;
        k.edit(d, p);
        // The copy is taken after the edit, so the comparison below sees what the call changed and
        // not what the case itself set.
        const SkewParams before = p;
        EXPECT_EQ(NySkew32(&d, &p), k.status) << k.what;
        EXPECT_EQ(work.bytes, page.bytes) << k.what;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << k.what;
    }
    ImageDescriptor d = page.descriptor();
    // With both pointers null the descriptor's status 20 wins, so the image is checked before the
    // record; the record's own 10 appears once the descriptor is given.
    EXPECT_EQ(NySkew32(nullptr, nullptr), 20);
    EXPECT_EQ(NySkew32(&d, nullptr), 10);
}

// Inputs just inside the limits of the failure table: a search width of 8 passes where 7 gives 73,
// and a pair of 30 over 30 passes where 31 over 30 gives 71. An unknown method is not refused when
// detection is off. Just the status is checked here, not the resulting pixels.
TEST(SkewEntry, AcceptedEdges) {
    BitImage page = turnedPage();
    struct Case {
        const char* what;
        void (*edit)(ImageDescriptor&, SkewParams&);
    } cases[] = {
        {"Height 0 takes Rows", [](ImageDescriptor& d, SkewParams&) { d.Height = 0; }},
        {"unknown method without detection",
         [](ImageDescriptor&, SkewParams& p) { p.Method = 3, p.Operations = 2; }},
        {"margin method, search width 8 pixels",
         [](ImageDescriptor&, SkewParams& p) { p.Method = 1, p.SearchUnits = 0, p.SearchWidth = 8; }},
        {"margin negative after conversion counts as 0",
         [](ImageDescriptor&, SkewParams& p) { p.Method = 1, p.Margin = 0x80000000u; }},
        {"registration with a margin negative after conversion",
         [](ImageDescriptor&, SkewParams& p) { p.Operations = 7, p.Margin = 0xFFFFFF00u; }},
        {"45 degrees given",
         [](ImageDescriptor&, SkewParams& p) { p.Operations = 2, p.SkewDx = -30, p.SkewDy = 30; }},
    };
    for (const Case& k : cases) {
        BitImage work = page;
        ImageDescriptor d = work.descriptor();
        SkewParams p = defaults();
        k.edit(d, p);
        EXPECT_EQ(NySkew32(&d, &p), 0) << k.what;
    }
}

// Operations 0 and 8 both mean detect and straighten: the page comes out level and the measured
// pair (in pixels, by default) is written back.
TEST(SkewEntry, DefaultsDetectAndStraighten) {
    const BitImage page = turnedPage();
    // The expected pair comes from calling detection directly on a copy that is never
    // straightened. The record must therefore return the skew of the page as it came in, not what
    // is left after straightening.
    BitImage reference = page;
    skew::Context c = test::contextFor(reference);
    skew::detectSkew(c);
    // A fatal check, because a pair without any skew would leave the page unmoved and make the
    // comparisons in the loop meaningless.
    ASSERT_LT(c.skewDx, 0) << "turned clockwise";
    for (uint8_t operations : {0, 3, 8}) {
        BitImage work = page;
        ImageDescriptor d = work.descriptor();
        SkewParams p = defaults();
        p.Operations = operations;
        ASSERT_EQ(NySkew32(&d, &p), 0);
        EXPECT_EQ(p.SkewDx, c.skewDx);
        EXPECT_EQ(p.SkewDy, c.skewDy);
        EXPECT_NE(work.bytes, page.bytes);
        skew::Context again = test::contextFor(work);
        skew::detectSkew(again);
        // The cast makes the message print a number; a uint8_t would be streamed as a character.
        EXPECT_NEAR(test::degreesOf(again.skewDx, again.skewDy), 0.0, 0.1) << int(operations);
    }
}

TEST(SkewEntry, GivenSkewAndNoRotation) {
    const BitImage page = turnedPage();
    // Detection off and a pair (0, 0): no rotation, nothing moves.
    BitImage work = page;
    ImageDescriptor d = work.descriptor();
    SkewParams p = defaults();
    p.Operations = NY_SKEW_STRAIGHTEN;
    ASSERT_EQ(NySkew32(&d, &p), 0);
    EXPECT_EQ(work.bytes, page.bytes);
    EXPECT_EQ(p.SkewDx, 0);
    EXPECT_EQ(p.SkewDy, 0) << "not written back without detection";
    // A given pair in hundredths of an inch is converted with each axis's resolution.
    BitImage a = page, b = page;
    // The two axes get different resolutions on purpose. At 200 across, -10 hundredths become -10
    // * 200 / 100 = -20 pixels; at 100 down, 500 stay 500. Swapping the axes would give -10 and
    // 1000, another slope, and the pages would differ.
    ImageDescriptor da = a.descriptor(), db = b.descriptor(200 | NY_QUIET);
    db.YResolution = 100;
    SkewParams pa = defaults(), pb = defaults();
    pa.Operations = pb.Operations = NY_SKEW_STRAIGHTEN;
    pa.SkewDx = -20, pa.SkewDy = 500;
    pb.SkewDx = -10, pb.SkewDy = 500, pb.Units = 1; // 20 and 500 pixels
    ASSERT_EQ(NySkew32(&da, &pa), 0);
    ASSERT_EQ(NySkew32(&db, &pb), 0);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(SkewEntry, WriteBackInUnits) {
    // The context is filled by hand, so the conversion is tested without detection. At 200 dots
    // per inch -36 pixels are -36 * 100 / 200 = -18 hundredths, and 3300 pixels are 1650.
    skew::Context c;
    c.operations = NY_SKEW_DETECT, c.units = 1, c.xRes = 200, c.yRes = 200;
    c.skewDx = -36, c.skewDy = 3300;
    SkewParams p = defaults();
    skew::writeBackSkew(p, c);
    EXPECT_EQ(p.SkewDx, -18);
    EXPECT_EQ(p.SkewDy, 1650);
    c.operations = NY_SKEW_STRAIGHTEN;
    // A marker value: if the pair were still written back, the context's -36 pixels would turn it
    // into -18.
    p.SkewDx = 7;
    skew::writeBackSkew(p, c);
    EXPECT_EQ(p.SkewDx, 7) << "no write-back without detection";

    // End to end: detection only at 200 dpi in hundredths of an inch writes the pixel pair back
    // converted, and changes no pixel.
    const BitImage page = turnedPage();
    BitImage work = page;
    ImageDescriptor d = work.descriptor(200 | NY_QUIET);
    SkewParams q = defaults();
    q.Operations = NY_SKEW_DETECT, q.Units = 1;
    ASSERT_EQ(NySkew32(&d, &q), 0);
    EXPECT_EQ(work.bytes, page.bytes);
    BitImage reference = page;
    skew::Context r = test::contextFor(reference);
    skew::detectSkew(r);
    // Integer division cuts toward zero, so half the divisor is first moved away from zero:
    // subtracted for the negative dx, added for the positive dy. For example -37 pixels give
    // (-3700 - 100) / 200 = -19, where the exact value is -18.5.
    EXPECT_EQ(q.SkewDx, (r.skewDx * 100 - 100) / 200) << "rounded half away from zero";
    EXPECT_EQ(q.SkewDy, (r.skewDy * 100 + 100) / 200);
}

// LsbFirst 2 is most significant bit first; PaperIsOne 2 is paper = 1.
TEST(SkewEntry, FlagValuesAboveOne) {
    const BitImage page = turnedPage(true, false);
    BitImage a = page, b = page;
    ImageDescriptor da = a.descriptor(), db = b.descriptor();
    // The same value 2 counts as off in one flag and as on in the other, so the two cannot share
    // one test for nonzero. The page is drawn with paper as 1 and the most significant bit first;
    // equal pixels show that both descriptors are read that way.
    db.LsbFirst = 2, db.PaperIsOne = 2;
    SkewParams pa = defaults(), pb = defaults();
    ASSERT_EQ(NySkew32(&da, &pa), 0);
    ASSERT_EQ(NySkew32(&db, &pb), 0);
    EXPECT_EQ(pa.SkewDx, pb.SkewDx);
    EXPECT_EQ(a.bytes, b.bytes);
}

// Pixels given only as a movable block: locked for the call, unlocked after it, also on failure.
TEST(SkewEntry, MemoryHandle) {
    const BitImage page = turnedPage();
    NyMemoryHandle block = NyPlatformMemAlloc(NY_MEM_MOVEABLE, page.bytes.size());
    std::memcpy(NyPlatformMemLock(block), page.bytes.data(), page.bytes.size());
    // Released before the call, so that the lock count starts at 0 and the checks for 0 below
    // measure whether the call balances its own lock.
    NyPlatformMemUnlock(block);
    // This copy supplies the geometry of the descriptor. Its pixel pointer is cleared below, which
    // leaves the block as the sole source of pixels.
    BitImage shape = page;
    ImageDescriptor d = shape.descriptor();
    d.Pixels = nullptr, d.MemoryHandle = block;
    SkewParams p = defaults();
    EXPECT_EQ(NySkew32(&d, &p), 0);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    d.Planes = 3;
    EXPECT_EQ(NySkew32(&d, &p), 26);
    EXPECT_EQ(NyPlatformMemLockCount(block), 0);
    // Planes must be valid again, or the next call could fail for that reason instead of the lock.
    d.Planes = 1;
    // Makes the next lock fail. The caller then gets 24, the same status as for a descriptor
    // without pixels.
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(NySkew32(&d, &p), 24);
    // Ends the injected failure, so that it does not reach the calls of later tests.
    NyPlatformFailAfter(NyFaultMemLock, 0);
    NyPlatformMemFree(block);
}

TEST(SkewEntry, ReportBox) {
    // The recorder has to exist before the failing call, since it collects the boxes shown while
    // it lives.
    test::BoxRecorder boxes;
    BitImage page = turnedPage();
    // The resolution is passed without NY_QUIET, the flag other tests combine with it, so the
    // failure is reported in a box. Exactly one is expected, naming the library and the status.
    ImageDescriptor d = page.descriptor(300);
    SkewParams p = defaults();
    p.Method = 9;
    EXPECT_EQ(NySkew32(&d, &p), 74);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("NySkew32.DLL"), std::string::npos);
    EXPECT_NE(boxes.boxes[0].text.find("74"), std::string::npos);
}

// The bitmap form rewrites the bitmap only when it straightened.
TEST(SkewEntry, BitmapForm) {
    const BitImage page = turnedPage(true);
    // Bitmap rows are padded to two bytes, the page's rows to four. For 1200 pixels that is 150
    // bytes against 152, so the rows are copied one at a time and the last two bytes of each are
    // dropped.
    const int stride16 = (page.width + 15) / 16 * 2;
    std::vector<uint8_t> bits(std::size_t(stride16) * page.height);
    for (int y = 0; y < page.height; ++y)
        std::memcpy(&bits[std::size_t(y) * stride16], page.bytes.data() + std::size_t(y) * page.stride,
                    stride16);
    // The plain entry point, run on the same page, supplies the pair and the pixels that the
    // bitmap form has to reproduce.
    BitImage expected = page;
    ImageDescriptor de = expected.descriptor();
    SkewParams pe = defaults();
    ASSERT_EQ(NySkew32(&de, &pe), 0);

    for (uint8_t operations : {uint8_t(NY_SKEW_DETECT), uint8_t(0)}) {
        // Each round creates its own bitmap from the untouched `bits`, so straightening in one
        // round cannot affect another.
        NyBitmapHandle bitmap = NyPlatformBitmapCreate(page.width, page.height, 1, 1, bits.data());
        // The descriptor carries a resolution and nothing else; the size and the pixels have to
        // come from the bitmap.
        ImageDescriptor d{};
        d.XResolution = 300 | NY_QUIET;
        SkewParams p = defaults();
        p.Operations = operations;
        ASSERT_EQ(NySkewBitmap32(&d, &p, bitmap), 0);
        EXPECT_EQ(p.SkewDx, pe.SkewDx);
        std::vector<uint8_t> out(bits.size());
        ASSERT_GT(NyPlatformBitmapGetBits(bitmap, long(out.size()), out.data()), 0);
        if (operations == NY_SKEW_DETECT) {
            EXPECT_EQ(out, bits);
        } else {
            for (int y = 0; y < page.height; ++y)
                ASSERT_EQ(std::memcmp(&out[std::size_t(y) * stride16], expected.row(y), stride16), 0) << y;
        }
        NyPlatformBitmapDelete(bitmap);
    }
    // Detection alone clears the write-back flag of the call.
    BitImage work = page;
    // The flag belongs to the internal call object and cannot be seen through the export, so the
    // two steps are run directly. prepareSkew comes first because it fills the context that
    // runSkew works on.
    frame::Call call;
    call.form = frame::Form::Bitmap;
    call.image = work.descriptor();
    SkewParams p = defaults();
    p.Operations = NY_SKEW_DETECT;
    call.params = &p;
    skew::Context context;
    ASSERT_EQ(skew::prepareSkew(call, context), 0u);
    EXPECT_EQ(skew::runSkew(call, context), 0u);
    EXPECT_FALSE(call.writeBack);
    ImageDescriptor d{};
    d.XResolution = NY_QUIET;
    EXPECT_EQ(NySkewBitmap32(&d, &p, nullptr), 32);
}

// The DIB form: a bottom-up picture is processed top row first and its rows are back in
// bottom-up order afterwards; a top-down one stays where it is.
TEST(SkewEntry, DibForm) {
    const BitImage page = turnedPage(true);
    BitImage expected = page;
    ImageDescriptor de = expected.descriptor();
    SkewParams pe = defaults();
    ASSERT_EQ(NySkew32(&de, &pe), 0);

    // The header is followed directly by the two colours, the layout of a one-bit DIB's
    // information block. The pixels are passed separately through the descriptor.
    struct Dib {
        NyBitmapInfoHeader header;
        NyRgbQuad colours[2];
    } dib{};
    dib.header.biSize = 40;
    dib.header.biWidth = page.width;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 1;
    dib.colours[1] = {255, 255, 255, 0}; // black 0, white 1: paper is a set bit
    // DIB rows are padded to four bytes. The page has to use the same stride, 152 bytes for 1200
    // pixels, because the loops below copy and compare whole rows.
    ASSERT_EQ(page.stride, (page.width + 31) / 32 * 4);

    for (bool bottomUp : {true, false}) {
        std::vector<uint8_t> memory(page.bytes.size());
        for (int y = 0; y < page.height; ++y) {
            // In a bottom-up picture the top row is stored last: of 900 rows, row 0 goes to
            // position 899 and row 899 to position 0. The comparison after the call uses the same
            // mapping.
            const int at = bottomUp ? page.height - 1 - y : y;
            std::memcpy(&memory[std::size_t(at) * page.stride],
                        page.bytes.data() + std::size_t(y) * page.stride, page.stride);
        }
        // The sign of biHeight carries the row order: positive is bottom-up, negative is top-down.
        dib.header.biHeight = bottomUp ? page.height : -page.height;
        ImageDescriptor d{};
        d.Pixels = memory.data();
        d.XResolution = 300 | NY_QUIET;
        SkewParams p = defaults();
        ASSERT_EQ(NySkewDIB32(&d, &p, &dib), 0);
        EXPECT_EQ(p.SkewDx, pe.SkewDx);
        EXPECT_EQ(p.SkewDy, pe.SkewDy);
        for (int y = 0; y < page.height; ++y) {
            const int at = bottomUp ? page.height - 1 - y : y;
            ASSERT_EQ(std::memcmp(&memory[std::size_t(at) * page.stride], expected.row(y), page.stride), 0)
                << "row " << y << (bottomUp ? " bottom-up" : " top-down");
        }
    }
    // No row buffer: 92 and the picture as it was.
    std::vector<uint8_t> memory = page.bytes;
    // The picture is declared bottom-up, the order whose rows must be reversed, so the call needs
    // its row buffer and meets the heap failure set below.
    dib.header.biHeight = page.height;
    ImageDescriptor d{};
    d.Pixels = memory.data();
    d.XResolution = 300 | NY_QUIET;
    SkewParams p = defaults();
    NyPlatformFailAfter(NyFaultHeap, 1);
    EXPECT_EQ(NySkewDIB32(&d, &p, &dib), 92);
    NyPlatformFailAfter(NyFaultHeap, 0);
    EXPECT_EQ(memory, page.bytes);
    // A failing step after the reversal still puts the rows back.
    p.Operations = NY_SKEW_STRAIGHTEN, p.SkewDx = 9, p.SkewDy = 2;
    // The pair 9 over 2 is steeper than 45 degrees, so the call is refused with 71.
    EXPECT_EQ(NySkewDIB32(&d, &p, &dib), 71);
    EXPECT_EQ(memory, page.bytes);
    dib.header.biBitCount = 8;
    // The record still holds the unusable pair from above, yet the answer is 25 and not 71: the
    // bit depth is checked before the given skew.
    EXPECT_EQ(NySkewDIB32(&d, &p, &dib), 25);
    EXPECT_EQ(NySkewDIB32(&d, &p, nullptr), 32);
}

} // namespace
