// Ny5w32 through its exports: record, checks and statuses, placement, pixel values of every
// depth and entry form, handles, the size query and the report box.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
#include "nyvorn/codeone.h"
#include "nyvorn/platform.h"
#include "symbol_reader.h"
#include "tests/support/files.h"

using namespace ny;
using codeone::versionInfo;
using test::Surface;

namespace {

// The resolution field carries the Quiet flag beside the dots per inch; without the flag a
// painting call ends with the report box.
constexpr uint32_t kQuiet300 = 300 | NY_QUIET;

// An image in descriptor form. d.Pixels points into s.bytes, so a Target is used in place: a
// copy's descriptor would still point at the first object's pixels, and resizing s.bytes would
// leave it dangling.
struct Target {
    Surface s;
    ImageDescriptor d{};

    Target(int width, int height, int bits = 1, bool lsb = false, uint8_t fill = 0)
        : s(width, height, bits, lsb, false, fill) {
        d.Width = width;
        d.Height = height;
        d.Rows = uint32_t(height);
        d.BytesPerRow = s.stride;
        d.Planes = 1;
        d.BitsPerPixel = uint16_t(bits);
        d.Pixels = s.bytes.data();
        d.XResolution = kQuiet300;
        d.Size = sizeof d;
        d.LsbFirst = lsb;
    }
};

// A record with one data string and otherwise the initialiser's values. Just the pointer is
// stored, so the string must live until the call that reads it. The default version is the one the
// tests look up as 3.
CodeOneWriteParams record(const char* data, uint32_t version = NY_C1_VERSION_A) {
    CodeOneWriteParams r;
    NyCodeOneWriteInit(&r, sizeof r);
    r.Data = data;
    r.Version = version;
    return r;
}

// The message carried by the symbol painted at (left, top) with modules of m pixels.
std::string decodeImage(const Surface& s, int left, int top, int m, int version, uint32_t dark) {
    const codeone::VersionInfo& v = versionInfo(version);
    const codeone::ModuleMatrix matrix = test::readSymbol(s, left, top, m, v, dark);
    const std::vector<uint8_t> cw = test::codewordsOf(matrix, v);
    // Mixed cells are looked for before decoding because codewordsOf reads them as 0 bits, and the
    // decoder could then return a plausible text. Both failures return a fixed text, so a
    // comparison shows which stage failed.
    for (uint8_t cell : matrix.cells)
        if (cell > 1) return "<module of mixed pixels>";
    const codeone::Decoded d = codeone::decodeCodewords(cw.data(), size_t(v.dataCodewords));
    return d.ok ? std::string(d.bytes.begin(), d.bytes.end()) : "<undecodable>";
}

// A packed DIB header with room for a colour table or masks behind it.
struct Dib {
    HeaderBuffer h{};
    Surface s;
    ImageDescriptor d{};

    // The sign of biHeight gives the row order: a positive height stores the bottom row first, so
    // the surface is bottomUp unless topDown is asked for. The descriptor gets no width, height or
    // depth here; the header supplies them.
    Dib(int width, int height, int bits, bool topDown = false) : s(width, height, bits, false, !topDown) {
        h.Header.biSize = 40;
        h.Header.biWidth = width;
        h.Header.biHeight = topDown ? -height : height;
        h.Header.biPlanes = 1;
        h.Header.biBitCount = uint16_t(bits);
        d.Pixels = s.bytes.data();
        d.XResolution = kQuiet300;
        d.Size = sizeof d;
    }
};

} // namespace

TEST(Writer, VersionAndInitialiser) {
    // 0x0002001B is 2 in the high word and 27 in the low word, the 2.27 of the report box.
    EXPECT_EQ(NyCodeOneWriteGetVersion(), 0x0002001Bu);
    EXPECT_EQ(NyCodeOneWriteInit(nullptr, 64), 10u);

    CodeOneWriteParams r;
    // The 0xAB fill shows what the initialiser writes. A size of 1000 is cut down to the record's
    // own size, so Length ends up as sizeof r; a size of 0 stores Length and leaves the pattern in
    // Units.
    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(NyCodeOneWriteInit(&r, 1000), 0u);
    EXPECT_EQ(r.Length, sizeof r);
    EXPECT_EQ(r.SpaceColor, 0xFFFFFFFFu);
    EXPECT_EQ(r.BarColor, 0u);
    EXPECT_EQ(r.Data, nullptr);
    EXPECT_EQ(r.Version, 0u);

    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(NyCodeOneWriteInit(&r, 0), 0u);
    EXPECT_EQ(r.Length, 0u);
    EXPECT_EQ(r.Units, 0xABABABABu);
}

// The checks in their order: each case breaks one thing (or two, to show which comes first),
// gets its status and leaves the image as it was.
TEST(Writer, Statuses) {
    // Cases change a good call: version A at 5 pixels a module needs 110 x 100 pixels, and the
    // image has 120 x 110. So areas of 109 and 99 are one pixel short, and a left of 120 or a top
    // of 110 is the first position outside. Where two things are wrong, the status tells which
    // check comes first.
    struct Case {
        const char* name;
        void (*change)(ImageDescriptor&, CodeOneWriteParams&);
        uint32_t status;
    } cases[] = {
        {"good", [](ImageDescriptor&, CodeOneWriteParams&) {}, 0},
        {"no pixels", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Pixels = nullptr; }, 92},
        {"no pixels before width 0",
         [](ImageDescriptor& d, CodeOneWriteParams&) { d.Pixels = nullptr, d.Width = 0; }, 92},
        {"width 0", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Width = 0; }, 21},
        {"negative width", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Width = -200; }, 21},
        {"height and rows 0", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Height = 0, d.Rows = 0; }, 22},
        {"height 0, rows given", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Height = 0; }, 0},
        {"negative height", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Height = -120; }, 22},
        {"bytes per row 0", [](ImageDescriptor& d, CodeOneWriteParams&) { d.BytesPerRow = 0; }, 23},
        {"2 bits per pixel", [](ImageDescriptor& d, CodeOneWriteParams&) { d.BitsPerPixel = 2; }, 25},
        {"depth before planes",
         [](ImageDescriptor& d, CodeOneWriteParams&) { d.BitsPerPixel = 2, d.Planes = 2; }, 25},
        {"2 planes", [](ImageDescriptor& d, CodeOneWriteParams&) { d.Planes = 2; }, 26},
        {"no data", [](ImageDescriptor&, CodeOneWriteParams& r) { r.Data = nullptr; }, 24},
        {"data before version",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.Data = nullptr, r.Version = 1; }, 24},
        {"version 1", [](ImageDescriptor&, CodeOneWriteParams& r) { r.Version = 1; }, 41},
        {"version 2", [](ImageDescriptor&, CodeOneWriteParams& r) { r.Version = 2; }, 41},
        {"version 11", [](ImageDescriptor&, CodeOneWriteParams& r) { r.Version = 11; }, 41},
        {"append count 3 position 17",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             // Append holds the count in its high byte and the position in its low byte: 0x0311 is
             // position 17 of 3, beyond the count.
             r.Flags = NY_C1_STRUCTURED_APPEND, r.Append = 0x0311;
         },
         53},
        {"append count 17 position 17",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             r.Flags = NY_C1_STRUCTURED_APPEND, r.Append = 0x1111;
         },
         0},
        {"append count 0",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             r.Flags = NY_C1_STRUCTURED_APPEND, r.Append = 0x0001;
         },
         53},
        {"append count 129",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             r.Flags = NY_C1_STRUCTURED_APPEND, r.Append = 0x8101;
         },
         53},
        {"append count 17 position 0",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             r.Flags = NY_C1_STRUCTURED_APPEND, r.Append = 0x1100;
         },
         53},
        {"append ignored without the flag",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.Append = 0x0311; }, 0},
        {"hundredths without resolution",
         [](ImageDescriptor& d, CodeOneWriteParams& r) { d.XResolution = NY_QUIET, r.Units = 1; }, 27},
        {"millimetres without resolution",
         [](ImageDescriptor& d, CodeOneWriteParams& r) { d.XResolution = NY_QUIET, r.Units = 2; }, 27},
        {"pixels without resolution",
         [](ImageDescriptor& d, CodeOneWriteParams&) { d.XResolution = NY_QUIET; }, 0},
        {"left at the width", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaLeft = 120; }, 44},
        {"left negative", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaLeft = -1; }, 44},
        {"top at the height", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaTop = 110; }, 45},
        {"top negative", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaTop = -1; }, 45},
        {"area too narrow", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaWidth = 109; }, 44},
        {"area too low", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaHeight = 99; }, 45},
        {"area width near the 32-bit limit",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaLeft = 5, r.AreaWidth = INT32_MAX; }, 0},
        {"negative area width", [](ImageDescriptor&, CodeOneWriteParams& r) { r.AreaWidth = -3; }, 44},
        {"module size beyond 2^31",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.ModuleSize = 0xFFFFFFFFu; }, 44},
        {"module size too large, automatic version",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.ModuleSize = 0xFFFFFFFFu, r.Version = 0; }, 44},
        {"data too long for A", [](ImageDescriptor&, CodeOneWriteParams& r) { r.Data = "!!!!!!!!!!!"; }, 47},
        {"data too long for H",
         [](ImageDescriptor&, CodeOneWriteParams& r) {
             // The string is static because the record keeps a pointer to it and is read after
             // this lambda has returned.
             static const std::string big(1481, '!');
             r.Data = big.c_str(), r.Version = 0;
         },
         47},
        {"automatic version too large for the image",
         [](ImageDescriptor&, CodeOneWriteParams& r) { r.Data = "!!!!!!!!!!!", r.Version = 0; }, 44},
    };
    // In the last case the automatic choice goes past version A; B, the next, already needs 130
    // pixels across where the image has 120, so the status is 44 and not 47.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t(120, 110, 1);
        CodeOneWriteParams r = record("HELLO");
        c.change(t.d, r);
        // Taken after the change, because the comparison is about what the call itself writes: a
        // refused call must not have painted part of a symbol.
        const std::vector<uint8_t> before = t.s.bytes;
        EXPECT_EQ(NyCodeOneWrite(&t.d, &r), c.status);
        if (c.status != 0) {
            EXPECT_EQ(t.s.bytes, before);
        }
    }
    CodeOneWriteParams r = record("x");
    Target t(120, 110);
    EXPECT_EQ(NyCodeOneWrite(nullptr, &r), 20u);
    EXPECT_EQ(NyCodeOneWrite(&t.d, nullptr), 10u);
}

TEST(Writer, ModuleSizeAndPlacement) {
    // The symbol measures 22 x 20 modules with its quiet zone, so 110 x 100 pixels at 5 and 264 x
    // 240 at 12. Module sizes are thousandths of an inch: 17 * 300 / 1000 = 5.1 becomes 5, and 40
    // gives 12. An offset of 10 hundredths is 10 * 300 / 100 = 30 pixels. Of 117 - 110 = 7 spare
    // pixels, 3 go to the left when centred and 7 when right-aligned.
    struct Case {
        const char* name;
        int width, height;
        uint32_t moduleSize, xResolution, flags, units;
        int32_t areaLeft, areaTop, areaWidth, areaHeight;
        int expectLeft, expectTop, expectModule;
    } cases[] = {
        {"module size 0 gives 5 pixels", 110, 100, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 5},
        {"17 thousandths at 300 dpi is 5.1 pixels", 110, 100, 17, 300, 0, 0, 0, 0, 0, 0, 0, 0, 5},
        {"no resolution gives 5 pixels", 110, 100, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
        {"40 thousandths at 300 dpi", 300, 300, 40, 300, 0, 0, 0, 0, 0, 0, 0, 0, 12},
        {"area offset in pixels", 150, 130, 0, 300, 0, 0, 20, 10, 0, 0, 20, 10, 5},
        {"area offset in hundredths", 150, 130, 0, 300, 0, 1, 10, 5, 0, 0, 30, 15, 5},
        {"centred by 3 of 7 spare pixels", 117, 100, 0, 300, NY_C1_ALIGN_HCENTER, 0, 0, 0, 0, 0, 3, 0, 5},
        {"right edge", 117, 100, 0, 300, NY_C1_ALIGN_RIGHT, 0, 0, 0, 0, 0, 7, 0, 5},
        {"right wins over centre", 117, 100, 0, 300, NY_C1_ALIGN_RIGHT | NY_C1_ALIGN_HCENTER, 0, 0, 0, 0, 0,
         7, 0, 5},
        {"bottom of an area", 140, 160, 0, 300, NY_C1_ALIGN_BOTTOM, 0, 10, 20, 0, 130, 10, 50, 5},
        {"centred vertically", 110, 109, 0, 300, NY_C1_ALIGN_VCENTER, 0, 0, 0, 0, 0, 0, 4, 5},
        {"area width beyond the 32-bit range ends at the edge", 120, 100, 0, 300, NY_C1_ALIGN_RIGHT, 0, 5, 0,
         INT32_MAX, 0, 10, 0, 5},
    };
    // The bottom case reckons from its area: 20 + 130 - 100 = 50. The INT32_MAX width is cut at
    // the image edge, leaving 120 - 5 = 115 pixels, so right alignment adds 115 - 110 = 5 to the
    // left of 5 and gives 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t(c.width, c.height, 1);
        t.d.XResolution = c.xResolution | NY_QUIET;
        CodeOneWriteParams r = record("PLACE");
        r.ModuleSize = c.moduleSize;
        r.Flags = c.flags;
        r.Units = c.units;
        r.AreaLeft = c.areaLeft;
        r.AreaTop = c.areaTop;
        r.AreaWidth = c.areaWidth;
        r.AreaHeight = c.areaHeight;
        ASSERT_EQ(NyCodeOneWrite(&t.d, &r), 0u);
        // Reading at the expected corner and module size is the placement check: with a wrong
        // offset the squares straddle neighbouring modules, which shows as mixed or undecodable.
        EXPECT_EQ(decodeImage(t.s, c.expectLeft, c.expectTop, c.expectModule, 3, 1), "PLACE");
        // Nothing left of or above the symbol was painted.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (x < c.expectLeft || y < c.expectTop) {
                    ASSERT_EQ(t.s.pixel(x, y), 0u) << x << "," << y;
                }
    }
    // Version A with 5-pixel modules needs 110 x 100 pixels.
    for (auto [w, h, status] : {std::array{110, 100, 0}, std::array{109, 100, 44}, std::array{110, 99, 45}}) {
        Target t(w, h);
        CodeOneWriteParams r = record("A");
        EXPECT_EQ(NyCodeOneWrite(&t.d, &r), uint32_t(status)) << w << " x " << h;
    }
}

TEST(Writer, SizeQuery) {
    // In millimetres 110 * 25.4 / 300 = 9.3 becomes 10, and 8.5 becomes 9. A vertical resolution
    // of 0 takes the horizontal one, while 600 makes the same 100 rows 16.7 hundredths, rounded up
    // to 17. The 18 letters need version B, 26 x 26 modules with the quiet zone, so 130 x 130.
    struct Case {
        const char* name;
        uint32_t units, xRes, yRes, version, moduleSize;
        const char* data;
        int32_t width, height;
    } cases[] = {
        // 110 x 100 pixels: 36.7 and 33.3 hundredths, rounded up so that the size holds them.
        {"hundredths at 300 dpi", 1, 300, 0, 3, 17, "A", 37, 34},
        {"pixels", 0, 300, 0, 3, 0, "A", 110, 100},
        {"millimetres", 2, 300, 0, 3, 0, "A", 10, 9},
        {"vertical resolution of its own", 1, 300, 600, 3, 0, "A", 37, 17},
        {"automatic version B", 0, 300, 0, 0, 0, "ABCDEFGHIJKLMNOPQR", 130, 130},
        {"fixed version: data not encoded", 0, 300, 0, 3, 0, "0123456789ABCDEFGHIJ", 110, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptor d{};
        d.XResolution = c.xRes;
        d.YResolution = c.yRes;
        CodeOneWriteParams r = record(c.data, c.version);
        r.Units = c.units;
        r.ModuleSize = c.moduleSize;
        ASSERT_EQ(NyCodeOneWriteGetSize(&d, &r), 0u);
        EXPECT_EQ(r.AreaWidth, c.width);
        EXPECT_EQ(r.AreaHeight, c.height);

        // The answer, given back as the area, holds the symbol.
        if (c.version != 0) {
            // r still holds the answer in its area fields, in the same units. Rounded down, 36
            // hundredths at 300 dpi would be 108 pixels, less than the 110 needed, and the call
            // would return 44.
            Target t(200, 200);
            t.d.XResolution = c.xRes | NY_QUIET;
            t.d.YResolution = c.yRes;
            r.Data = "A";
            EXPECT_EQ(NyCodeOneWrite(&t.d, &r), 0u);
        }
    }
    ImageDescriptor d{};
    d.XResolution = 300;
    const std::string big(1481, '!');
    CodeOneWriteParams r = record(big.c_str(), 0);
    // The 7 is a marker: a query that fails must leave the area fields as they were.
    r.AreaWidth = 7;
    EXPECT_EQ(NyCodeOneWriteGetSize(&d, &r), 47u);
    EXPECT_EQ(r.AreaWidth, 7);
    EXPECT_EQ(NyCodeOneWriteGetSize(nullptr, &r), 20u);
    EXPECT_EQ(NyCodeOneWriteGetSize(&d, nullptr), 10u);
    r = record("A", 1);
    EXPECT_EQ(NyCodeOneWriteGetSize(&d, &r), 41u);
}

// Pixel values of every depth in the descriptor form: fixed palettes for 4 and 8 bits, colours
// for 16 (5-5-5), 24 and 32 bits (blue, green, red in memory).
TEST(Writer, PixelValuesOfEveryDepth) {
    // Record colours have red in the low byte, so 0x0000FF is red. In the pixel red is the high
    // part: 0x7C00 is the top five bits of 5-5-5, and 0xFF0000 the third byte of a 24-bit pixel.
    // In 8 bits red takes the top three bits, green the next three and blue the last two: red
    // level 7 is 7 * 32 = 224, green level 2 is 2 * 4 = 8.
    struct Case {
        int bits;
        uint32_t bar, space;
        uint32_t dark, light;
    } cases[] = {
        {4, 0x000000, 0xFFFFFF, 0, 15},
        {4, 0x000080, 0xC0C0C0, 1, 7},     // dark red, light grey
        {8, 0x0000FF, 0xFFFFFF, 224, 255}, // red: red level 7; white
        {8, 0xFF0000, 0x004000, 3, 8},     // blue level 3; green 64 is level 2
        {16, 0x0000FF, 0xFF0000, 0x7C00, 0x001F},
        {24, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF},
        {32, 0x0000FF, 0x00FF00, 0x00FF0000, 0x0000FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, bar " << std::hex << c.bar);
        Target t(130, 120, c.bits, false, 0xEE);
        CodeOneWriteParams r = record("COLOUR");
        r.Flags = NY_C1_USE_COLORS;
        r.BarColor = c.bar;
        r.SpaceColor = c.space;
        ASSERT_EQ(NyCodeOneWrite(&t.d, &r), 0u);
        EXPECT_EQ(decodeImage(t.s, 0, 0, 5, 3, c.dark), "COLOUR");
        EXPECT_EQ(t.s.pixel(0, 0), c.light);
        // This pixel lies beyond the 110 x 100 symbol and must keep the fill, cut to the depth:
        // 0xE at 4 bits. The 64-bit shift matters at 32 bits, where shifting a 32-bit 1 by 32 is
        // undefined.
        EXPECT_EQ(t.s.pixel(125, 115), uint32_t(0xEEEEEEEEull & ((1ull << c.bits) - 1)));
    }
}

// With Length 56 the record ends before the colours: UseColors and NoBackground are ignored.
TEST(Writer, ColoursNeedTheLength) {
    for (uint32_t length : {56u, uint32_t(sizeof(CodeOneWriteParams))}) {
        SCOPED_TRACE(length);
        Target t(120, 110, 24, false, 0x77);
        CodeOneWriteParams r = record("LEN");
        r.Length = length;
        r.Flags = NY_C1_USE_COLORS | NY_C1_NO_BACKGROUND;
        r.BarColor = 0x0000FF;
        ASSERT_EQ(NyCodeOneWrite(&t.d, &r), 0u);
        const bool covered = length > 56;
        // Covered, the bars are red on the untouched 0x77 fill; otherwise the symbol is black on a
        // painted white ground.
        EXPECT_EQ(decodeImage(t.s, 0, 0, 5, 3, covered ? 0xFF0000 : 0), "LEN");
        EXPECT_EQ(t.s.pixel(0, 0), covered ? 0x777777u : 0xFFFFFFu);
    }
}

// NoBackground: only the dark modules change; on 1-bit images the flag is ignored.
TEST(Writer, NoBackground) {
    Target painted(120, 110, 8, false, 0x33), blank(120, 110, 8, false, 0x33);
    CodeOneWriteParams r = record("NOBG");
    r.Flags = NY_C1_NO_BACKGROUND;
    ASSERT_EQ(NyCodeOneWrite(&painted.d, &r), 0u);
    const codeone::ModuleMatrix m = test::readSymbol(painted.s, 0, 0, 5, versionInfo(3), 0);
    for (int y = 0; y < 110; ++y) {
        for (int x = 0; x < 120; ++x) {
            // Pixel to module, with 5-pixel modules and a quiet zone of 2: x = 10 gives column 0,
            // x = 99 column 17, and x = 0 to 9 gives -2 or -1. The range tests come before m.at,
            // which must not be asked for a cell outside the 18 x 16 grid.
            const int col = x / 5 - 2, row = y / 5 - 2;
            const bool dark =
                x < 110 && y < 100 && col >= 0 && row >= 0 && col < 18 && row < 16 && m.at(col, row);
            ASSERT_EQ(painted.s.pixel(x, y), dark ? 0u : blank.s.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(decodeImage(painted.s, 0, 0, 5, 3, 0), "NOBG");

    // The 0xFF fill is all dark at 1 bit, so a 0 in the corner must have been painted.
    Target one(120, 110, 1, false, 0xFF);
    ASSERT_EQ(NyCodeOneWrite(&one.d, &r), 0u);
    EXPECT_EQ(one.s.pixel(0, 0), 0u); // the quiet zone was painted light
}

TEST(Writer, DibForms) {
    // Bottom-up and top-down rows give the same picture, top row first.
    for (bool topDown : {false, true}) {
        for (int bits : {1, 4, 8, 16, 24, 32}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown);
            Dib dib(120, 110, bits, topDown);
            NyRgbQuad* table = dib.h.ColourTable;
            // Entries from 2 on are greys, which leaves entry 0 as the only black and makes 0 the
            // one right index for dark pixels. Where the depth has no palette, black is 0 as well,
            // so one expected value serves all six depths.
            table[0] = {0, 0, 0, 0};
            table[1] = {255, 255, 255, 0};
            for (int i = 2; i < 256; ++i) table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            CodeOneWriteParams r = record("DIB");
            ASSERT_EQ(NyCodeOneWriteDIB(&dib.d, &r, &dib.h), 0u);
            // 1 bit: entry 0 black, entry 1 white, so dark modules are 0 bits; palettes: index 0.
            const uint32_t dark = 0;
            EXPECT_EQ(decodeImage(dib.s, 0, 0, 5, 3, dark), "DIB");
        }
    }

    // 16 bits with bit fields take the masks (5-6-5 here); 32 bits with masks likewise.
    {
        Dib dib(120, 110, 16);
        // Compression 3 means bit fields: three masks stand behind the header, where the colour
        // table would begin. Full red fills 0xF800, a value that tells 5-6-5 from the 0x7C00 of
        // 5-5-5.
        dib.h.Header.biCompression = 3;
        const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(dib.h.ColourTable, masks, sizeof masks);
        CodeOneWriteParams r = record("MASK");
        r.Flags = NY_C1_USE_COLORS;
        r.BarColor = 0x0000FF;
        r.SpaceColor = 0x00FF00;
        ASSERT_EQ(NyCodeOneWriteDIB(&dib.d, &r, &dib.h), 0u);
        EXPECT_EQ(decodeImage(dib.s, 0, 0, 5, 3, 0xF800), "MASK");
        EXPECT_EQ(dib.s.pixel(0, 0), 0x07E0u);
    }

    // A used-colour count limits the palette: the nearest colours are among the entries given.
    {
        Dib dib(120, 110, 8);
        // The entries beyond the count are exact black, nearer to the bar colour than the grey 10
        // of entry 0. Dark pixels that read 0 therefore show that the search stopped at three
        // entries.
        dib.h.Header.biClrUsed = 3;
        NyRgbQuad* table = dib.h.ColourTable;
        table[0] = {10, 10, 10, 0};
        table[1] = {250, 250, 250, 0};
        table[2] = {0, 0, 128, 0};
        for (int i = 3; i < 256; ++i) table[i] = {0, 0, 0, 0}; // beyond the count: not part of it
        CodeOneWriteParams r = record("USED");
        r.Flags = NY_C1_USE_COLORS;
        r.BarColor = 0x000000;
        r.SpaceColor = 0xFFFFFF;
        ASSERT_EQ(NyCodeOneWriteDIB(&dib.d, &r, &dib.h), 0u);
        EXPECT_EQ(decodeImage(dib.s, 0, 0, 5, 3, 0), "USED");
        EXPECT_EQ(dib.s.pixel(0, 0), 1u);
    }

    // A 12-byte core header with its 3-byte colour entries; rows are always bottom-up.
    {
        Dib dib(120, 110, 8);
        uint8_t core[12 + 256 * 3] = {};
        const uint16_t fields[] = {120, 110, 1, 8};
        core[0] = 12;
        std::memcpy(core + 4, fields, sizeof fields);
        // The greys run downwards, so black is at 255 and white at 0. Entries read with a spacing
        // of 4 bytes instead of 3 would put black at another index.
        for (int i = 0; i < 256; ++i)
            core[12 + 3 * i] = core[13 + 3 * i] = core[14 + 3 * i] = uint8_t(255 - i);
        CodeOneWriteParams r = record("CORE");
        ASSERT_EQ(NyCodeOneWriteDIB(&dib.d, &r, core), 0u);
        EXPECT_EQ(decodeImage(dib.s, 0, 0, 5, 3, 255), "CORE"); // black is entry 255
    }

    // The caller's bit order applies to 1-bit DIBs.
    {
        Dib dib(120, 110, 1);
        // Surface and descriptor are switched to the low bit first together: one steers how the
        // test reads, the other how the call writes. The row size is the same in both orders.
        dib.s.lsbFirst = true;
        dib.d.LsbFirst = 1;
        dib.h.ColourTable[0] = {255, 255, 255, 0}; // entry 0 white: dark modules are 1 bits
        CodeOneWriteParams r = record("LSB");
        ASSERT_EQ(NyCodeOneWriteDIB(&dib.d, &r, &dib.h), 0u);
        EXPECT_EQ(decodeImage(dib.s, 0, 0, 5, 3, 1), "LSB");
    }

    // Refused headers.
    struct Refusal {
        const char* name;
        uint32_t size, compression;
        int bits;
        uint32_t status;
    } refusals[] = {
        {"run-length compressed", 40, 1, 8, 25},
        {"bit fields on 24 bits", 40, 3, 24, 25},
        {"2 bits per pixel", 40, 0, 2, 25},
        {"header of 20 bytes", 20, 0, 8, 32},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        Dib dib(120, 110, 8);
        dib.h.Header.biSize = c.size;
        dib.h.Header.biCompression = c.compression;
        dib.h.Header.biBitCount = uint16_t(c.bits);
        const std::vector<uint8_t> before = dib.s.bytes;
        CodeOneWriteParams r = record("NO");
        EXPECT_EQ(NyCodeOneWriteDIB(&dib.d, &r, &dib.h), c.status);
        EXPECT_EQ(dib.s.bytes, before);
    }
    // The core header as bytes, low byte first: size 12, then 120 x 110, 1 plane, 16 bits. This
    // depth is refused in a core header, and a null header gets the same status as a bad header
    // size.
    uint8_t core16[12] = {12, 0, 0, 0, 120, 0, 110, 0, 1, 0, 16, 0};
    Dib dib(120, 110, 16);
    CodeOneWriteParams r = record("NO");
    EXPECT_EQ(NyCodeOneWriteDIB(&dib.d, &r, core16), 25u);
    EXPECT_EQ(NyCodeOneWriteDIB(&dib.d, &r, nullptr), 32u);
}

// Memory handles: the data handle and the image handle are locked for the call only, on
// success and on failure, and no block is left behind.
TEST(Writer, HandlesAreLockedForTheCallOnly) {
    const long blocks = NyPlatformMemBlockCount();
    const char text[] = "HANDLE";
    NyMemoryHandle data = NyPlatformMemAlloc(NY_MEM_MOVEABLE, sizeof text);
    std::memcpy(NyPlatformMemLock(data), text, sizeof text);
    NyPlatformMemUnlock(data);

    Target t(120, 110);
    NyMemoryHandle pixels = NyPlatformMemAlloc(NY_MEM_MOVEABLE | NY_MEM_ZEROINIT, t.s.bytes.size());
    // With Pixels null the image comes from MemoryHandle. The field must be null again or still
    // after the call, as a locked address is good only while the lock lasts.
    t.d.Pixels = nullptr;
    t.d.MemoryHandle = pixels;
    // Version 3 paints and version 1 is refused; the lock counts must be back at 0 on both ways
    // out. The refused call runs second and leaves the painted symbol for the decoding below.
    for (uint32_t version : {3u, 1u}) {
        CodeOneWriteParams r = record(nullptr, version);
        r.DataHandle = data;
        EXPECT_EQ(NyCodeOneWrite(&t.d, &r), version == 3 ? 0u : 41u);
        EXPECT_EQ(NyPlatformMemLockCount(data), 0);
        EXPECT_EQ(NyPlatformMemLockCount(pixels), 0);
        EXPECT_EQ(t.d.Pixels, nullptr);
    }
    std::memcpy(t.s.bytes.data(), NyPlatformMemLock(pixels), t.s.bytes.size());
    NyPlatformMemUnlock(pixels);
    EXPECT_EQ(decodeImage(t.s, 0, 0, 5, 3, 1), "HANDLE");

    // A data handle that cannot be locked is "no data".
    CodeOneWriteParams r = record(nullptr);
    r.DataHandle = data;
    NyPlatformFailAfter(NyFaultMemLock, 2); // the image's lock succeeds, the data's fails
    EXPECT_EQ(NyCodeOneWrite(&t.d, &r), 24u);
    NyPlatformFailAfter(NyFaultMemLock, 0);
    // The image was locked before the data lock failed, so its lock has to be undone on this path
    // too.
    EXPECT_EQ(NyPlatformMemLockCount(pixels), 0);

    NyPlatformMemFree(pixels);
    NyPlatformMemFree(data);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
}

TEST(Writer, BitmapForm) {
    const long bitmaps = NyPlatformBitmapCount();
    ImageDescriptor d{};
    d.XResolution = kQuiet300;
    for (int bits : {1, 24}) {
        SCOPED_TRACE(bits);
        NyBitmapHandle bitmap = NyPlatformBitmapCreate(120, 110, 1, uint16_t(bits), nullptr);
        ImageDescriptor described{};
        NyPlatformBitmapDescribe(bitmap, &described);
        Surface s(120, 110, bits);
        // The bits come back with the bitmap's own row spacing, so the surface takes that over and
        // its bytes are sized again to match.
        s.stride = described.BytesPerRow;
        s.bytes.assign(size_t(s.stride) * 110, 0);

        CodeOneWriteParams bad = record("BMP", 1);
        EXPECT_EQ(NyCodeOneWriteBitmap(&d, &bad, bitmap), 41u);
        NyPlatformBitmapGetBits(bitmap, long(s.bytes.size()), s.bytes.data());
        // All bytes zero means that the refused call left the new bitmap as it was created.
        EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), 0), std::ptrdiff_t(s.bytes.size()));

        CodeOneWriteParams r = record("BMP");
        ASSERT_EQ(NyCodeOneWriteBitmap(&d, &r, bitmap), 0u);
        NyPlatformBitmapGetBits(bitmap, long(s.bytes.size()), s.bytes.data());
        // A 1-bit bitmap stores paper as 1, so dark modules are 0 bits; 24 bits: black.
        EXPECT_EQ(decodeImage(s, 0, 0, 5, 3, 0), "BMP");
        NyPlatformBitmapDelete(bitmap);
    }
    CodeOneWriteParams r = record("BMP");
    EXPECT_EQ(NyCodeOneWriteBitmap(&d, &r, nullptr), 32u);
    EXPECT_EQ(NyPlatformBitmapCount(), bitmaps);
}

// Painting calls end with the report box unless Quiet is set; the size query never shows it.
TEST(Writer, ReportBox) {
    test::BoxRecorder boxes;
    Target t(120, 110);
    t.d.XResolution = 300;
    CodeOneWriteParams r = record("BOX");
    EXPECT_EQ(NyCodeOneWrite(&t.d, &r), 0u);
    r.Version = 2;
    EXPECT_EQ(NyCodeOneWrite(&t.d, &r), 41u);
    EXPECT_EQ(NyCodeOneWriteGetSize(&t.d, &r), 41u);
    // Three calls but two boxes: the query returns 41 without adding one. ASSERT stops the test if
    // there are fewer, before the entries are used.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_NE(boxes.boxes[0].text.find("Ny5w32.DLL Version 2.27\nStatus\t0\n"), std::string::npos)
        << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[1].text.find("Status\t41\n"), std::string::npos);
}

// Calls from several threads at once each get their own symbol: the module keeps no state.
TEST(Writer, ConcurrentCalls) {
    constexpr int kThreads = 8, kCalls = 12;
    // Sized before the threads start and written at t * kCalls + i, so no two calls share an
    // element and no lock is needed.
    std::vector<std::string> results(kThreads * kCalls);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            for (int i = 0; i < kCalls; ++i) {
                // Adding t and i gives neighbouring threads different depths at the same step and
                // takes a thread through all six depths twice in its 12 calls.
                const int bits = std::array{1, 4, 8, 16, 24, 32}[size_t((t + i) % 6)];
                const std::string text = "THREAD " + std::to_string(t) + " CALL " + std::to_string(i);
                Target target(190, 170, bits);
                CodeOneWriteParams r = record(text.c_str(), 5);
                // A failed call leaves its slot empty, which the comparison after the joins
                // reports as not ok.
                if (NyCodeOneWrite(&target.d, &r) != 0) continue;
                const uint32_t dark = bits == 1 ? 1 : 0;
                results[size_t(t * kCalls + i)] =
                    decodeImage(target.s, 0, 0, 5, 5, dark) == text ? "ok" : text;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (const std::string& r : results) EXPECT_EQ(r, "ok");
}
