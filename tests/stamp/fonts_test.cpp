// Stamping with the platform's real fonts: the cell height is the computed height, the ink stays
// inside the measured box, bold has more ink than regular, styles and faces change what they
// should, the bitmap form draws what the descriptor form renders, and calls from several threads
// give the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "nyvorn/platform.h"
#include "platform/platform.h"
#include "tests/stamp/stamp_support.h"
#include "tests/support/images.h"

using namespace ny;
using namespace ny::test;

namespace {

struct Stamped {
    BitImage image;
    StampParams record;
    uint16_t status;
};

// "Page" stamped at (x, y) on a blank 1-bit page at 300 dpi, measured.
Stamped stampWord(const char* text, uint32_t style = 0, int32_t fontSize = 120, const char* face = "",
                  uint32_t resolution = 300) {
    Stamped s{BitImage(600, 160, true), stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE), 0};
    std::strcpy(s.record.Text, text);
    std::strcpy(s.record.FaceName, face);
    s.record.Style = style, s.record.FontSize = fontSize;
    s.record.TextLeft = 21, s.record.TextTop = 17;
    ImageDescriptor d = s.image.descriptor(resolution | NY_QUIET);
    s.status = NyStamp32(&d, &s.record);
    return s;
}

long inkCount(const BitImage& image) {
    long n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.ink(x, y);
    return n;
}

// The font is asked for the computed cell height (the driver's tests check the request); the
// system sizes the face with a whole-pixel em, so the cell it measures is the rounded ascent plus
// the rounded descent, at most a pixel off. The figures are Arial's (Liberation Sans on Linux) and
// the same on both targets.
TEST(StampFonts, CellHeightIsTheComputedHeightAsTheSystemRoundsIt) {
    struct Case {
        int32_t fontSize;
        uint32_t resolution;
        int32_t computed, measured;
    } cases[] = {{120, 300, 36, 36}, {120, 96, 12, 12}, {120, 250, 24, 23},
                 {167, 300, 50, 51}, {0, 300, 48, 48},  {0, 96, 16, 16}};
    for (const Case& c : cases) {
        const Stamped s = stampWord("Page", 0, c.fontSize, "", c.resolution);
        ASSERT_EQ(s.status, StatusOk);
        EXPECT_EQ(s.record.TextHeight, c.measured) << c.fontSize << " at " << c.resolution;
        EXPECT_LE(std::abs(s.record.TextHeight - c.computed), 1);
        EXPECT_GT(s.record.TextWidth, c.measured) << "four letters are wider than one cell is high";
    }
}

TEST(StampFonts, InkLiesInsideTheMeasuredBox) {
    for (const char* face : {"", "Times New Roman", "Courier New"})
        for (const uint32_t style : {0u, NY_STAMP_BOLD, NY_STAMP_UNDERLINE}) {
            const Stamped s = stampWord("Page 42", style, 120, face);
            ASSERT_EQ(s.status, StatusOk);
            const StampParams& r = s.record;
            long inside = 0;
            for (int y = 0; y < s.image.height; ++y)
                for (int x = 0; x < s.image.width; ++x) {
                    if (!s.image.ink(x, y)) continue;
                    const bool in = x >= r.TextLeft && x < r.TextLeft + r.TextWidth && y >= r.TextTop &&
                                    y < r.TextTop + r.TextHeight;
                    ASSERT_TRUE(in) << face << " style " << style << ": ink at " << x << "," << y;
                    ++inside;
                }
            EXPECT_GT(inside, 200) << face << " style " << style;
            // The ink reaches into the box's first and last columns' neighbourhood: the box is not
            // far wider than the text.
            int lastInk = 0;
            for (int y = 0; y < s.image.height; ++y)
                for (int x = 0; x < s.image.width; ++x)
                    if (s.image.ink(x, y)) lastInk = std::max(lastInk, x);
            EXPECT_GT(lastInk, r.TextLeft + r.TextWidth - r.TextHeight / 2) << face;
        }
}

TEST(StampFonts, StylesChangeTheInk) {
    const Stamped regular = stampWord("Page 42");
    const long base = inkCount(regular.image);
    EXPECT_GT(inkCount(stampWord("Page 42", NY_STAMP_BOLD).image), base * 11 / 10);
    const Stamped italic = stampWord("Page 42", NY_STAMP_ITALIC);
    EXPECT_NE(italic.image.bytes, regular.image.bytes);
    // Underline and strike-out each add a bar across the whole line: a row of ink as wide as the box
    // below the baseline and one through the middle of the small letters.
    for (const uint32_t style : {NY_STAMP_UNDERLINE, NY_STAMP_STRIKEOUT}) {
        const Stamped s = stampWord("Page 42", style);
        const StampParams& r = s.record;
        int fullRows = 0, firstFull = -1;
        for (int y = r.TextTop; y < r.TextTop + r.TextHeight; ++y) {
            int n = 0;
            for (int x = r.TextLeft; x < r.TextLeft + r.TextWidth; ++x) n += s.image.ink(x, y);
            if (n == r.TextWidth) ++fullRows, firstFull = firstFull < 0 ? y - r.TextTop : firstFull;
        }
        EXPECT_GE(fullRows, 1) << style;
        if (style == NY_STAMP_UNDERLINE) {
            EXPECT_GT(firstFull, r.TextHeight * 3 / 4);
        } else {
            EXPECT_LT(firstFull, r.TextHeight * 3 / 4);
            EXPECT_GT(firstFull, r.TextHeight / 4);
        }
    }
}

TEST(StampFonts, FaceNamesResolveToMetricCompatibleFaces) {
    const Stamped arial = stampWord("Page  00000042", 0, 120, "Arial");
    const Stamped byDefault = stampWord("Page  00000042");
    EXPECT_EQ(arial.image.bytes, byDefault.image.bytes) << "an empty face name is Arial";
    // A fixed-pitch face: as many narrow letters as wide ones take the same width.
#ifndef _WIN32 // under Wine, which face stands for which name is Wine's own mapping
    const Stamped narrow = stampWord("iiiiii", 0, 120, "Courier New"),
                  wide = stampWord("MMMMMM", 0, 120, "Courier New");
    EXPECT_EQ(narrow.record.TextWidth, wide.record.TextWidth);
#endif
    const Stamped sans = stampWord("iiiiii"), sansWide = stampWord("MMMMMM");
    EXPECT_LT(sans.record.TextWidth, sansWide.record.TextWidth);
    // A face that does not exist still stamps, in some installed face.
    const Stamped unknown = stampWord("Page", 0, 120, "No Such Face Anywhere");
    EXPECT_EQ(unknown.status, StatusOk);
    EXPECT_GT(inkCount(unknown.image), 100);
}

// The bitmap form draws into the bitmap itself; on a 1-bit bitmap it gives the pixels the
// descriptor form renders, and on colour bitmaps the text and cell in their colours.
TEST(StampFonts, BitmapFormDrawsWhatTheDescriptorFormRenders) {
    const Stamped reference = stampWord("Page 42");
    NyBitmapHandle mono = NyPlatformBitmapCreate(600, 160, 1, 1, nullptr);
    ImageDescriptor described{};
    NyPlatformBitmapDescribe(mono, &described);
    std::vector<uint8_t> white(std::size_t(described.BytesPerRow) * 160, 0xFF);
    NyPlatformBitmapSetBits(mono, long(white.size()), white.data());
    StampParams record = stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE);
    std::strcpy(record.Text, "Page 42");
    record.FontSize = 120, record.TextLeft = 21, record.TextTop = 17;
    ImageDescriptor d{};
    d.XResolution = 300 | NY_QUIET;
    ASSERT_EQ(NyStampBitmap32(&d, &record, mono), StatusOk);
    EXPECT_EQ(record.TextWidth, reference.record.TextWidth);
    EXPECT_EQ(record.TextHeight, reference.record.TextHeight);
    std::vector<uint8_t> bits(white.size());
    NyPlatformBitmapGetBits(mono, long(bits.size()), bits.data());
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 600; ++x) {
            const bool ink = !(bits[std::size_t(y) * described.BytesPerRow + x / 8] >> (7 - x % 8) & 1);
            ASSERT_EQ(ink, reference.image.ink(x, y)) << x << "," << y;
        }
    NyPlatformBitmapDelete(mono);

    // Windows draws only into bitmaps that match a device: 1 bit, and the screen's 32 bits here.
#ifdef _WIN32
    for (const int depth : {32}) {
#else
    for (const int depth : {8, 24, 32}) {
#endif
        NyBitmapHandle colour = NyPlatformBitmapCreate(200, 60, 1, uint16_t(depth), nullptr);
        NyPlatformBitmapDescribe(colour, &described);
        StampParams r = stampRecord(NY_STAMP_DRAW | NY_STAMP_MEASURE | NY_STAMP_USE_COLORS);
        std::strcpy(r.Text, "Hi");
        r.FontSize = 120, r.TextLeft = 180, r.TextTop = 10; // crosses the right edge
        r.TextColor = 0x000000FF, r.BackColor = 0x0000FF00;
        ASSERT_EQ(NyStampBitmap32(&d, &r, colour), StatusOk);
        std::vector<uint8_t> px(std::size_t(described.BytesPerRow) * 60);
        NyPlatformBitmapGetBits(colour, long(px.size()), px.data());
        const int bytes = depth / 8;
        // 8 bits: indices of the sixteen standard colours, red 9 and green 10.
        const std::vector<uint8_t> red =
            depth == 8 ? std::vector<uint8_t>{9} : std::vector<uint8_t>{0, 0, 0xFF};
        const std::vector<uint8_t> green =
            depth == 8 ? std::vector<uint8_t>{10} : std::vector<uint8_t>{0, 0xFF, 0};
        long redPixels = 0, greenPixels = 0, blank = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t* p =
                    px.data() + std::size_t(y) * described.BytesPerRow + std::size_t(x) * bytes;
                const bool inBox = x >= 180 && y >= 10 && y < 10 + r.TextHeight;
                const bool isRed = std::equal(red.begin(), red.end(), p),
                           isGreen = std::equal(green.begin(), green.end(), p);
                const bool untouched = std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
                redPixels += isRed, greenPixels += isGreen;
                if (!inBox) {
                    blank += untouched;
                    continue;
                }
#ifdef _WIN32
                // The system smooths glyph edges on colour bitmaps: blends of the two colours.
                const bool blend = !untouched && p[0] == 0;
#else
                const bool blend = false;
#endif
                ASSERT_TRUE(isRed || isGreen || blend) << depth << ": " << x << "," << y;
            }
        EXPECT_GT(redPixels, 20) << depth;
        EXPECT_GT(greenPixels, 20) << depth;
        EXPECT_EQ(blank, 200 * 60 - 20 * r.TextHeight) << depth << ": nothing outside the box";
        NyPlatformBitmapDelete(colour);
    }
}

TEST(StampFonts, DescriptorAndDibFormsAgree) {
    const Stamped reference = stampWord("Page 42", NY_STAMP_ITALIC);
    // The same page as a top-down 1-bit DIB whose index 1 is white.
    DibHeader dib(1, 600, -160);
    dib.table[0] = {0, 0, 0, 0}, dib.table[1] = {255, 255, 255, 0};
    BitImage page(600, 160, true);
    ImageDescriptor d{};
    d.Pixels = page.bytes.data();
    d.XResolution = 300 | NY_QUIET;
    StampParams record = reference.record;
    record.TextLeft = 21, record.TextTop = 17;
    ASSERT_EQ(NyStampDIB32(&d, &record, &dib.header), StatusOk);
    EXPECT_EQ(page.bytes, reference.image.bytes);
}

TEST(StampFonts, CallsFromSeveralThreadsGiveTheSamePixels) {
    const Stamped reference = stampWord("Page  00000042", NY_STAMP_BOLD, 167);
    std::vector<std::thread> threads;
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                same[t] +=
                    stampWord("Page  00000042", NY_STAMP_BOLD, 167).image.bytes == reference.image.bytes;
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(same[t], 10);
}

// The platform's rendering: black on white, only inside the cell, whatever lies around it.
TEST(StampFonts, RenderingFillsOnlyTheCell) {
    platform::FontDescription f{};
    ASSERT_TRUE(platform::systemFontDescription(&f));
    EXPECT_EQ(f.height, 16);
    f.height = 30, f.width = 0, f.weight = 400;
    std::strcpy(f.faceName, "Arial");
    platform::FontHandle font = platform::fontCreate(f);
    ASSERT_NE(font, nullptr);
    platform::TextExtent extent{};
    ASSERT_TRUE(platform::textExtent(font, "Hello", 5, &extent));
    EXPECT_EQ(extent.height, 30);
    // Rendered over all-black and over all-white bits: the cell is filled white and its text black,
    // and nothing outside the cell changes, neither by the fill nor by ink. (Windows renders into a
    // bitmap of its own and hands back all of it: there only the cell is defined.)
#ifdef _WIN32
    constexpr bool keepsAround = false;
#else
    constexpr bool keepsAround = true;
#endif
    const int32_t width = 160, x = 37;
    for (const uint8_t around : {0x00, 0xFF}) {
        std::vector<uint8_t> bits(std::size_t(width / 8) * 40, around);
        ASSERT_TRUE(platform::textRender(font, x, "Hello", 5, width, 40, bits.data()));
        long text = 0, cell = 0;
        for (int y = 0; y < 40; ++y)
            for (int px = 0; px < width; ++px) {
                const bool set = bits[std::size_t(y) * (width / 8) + px / 8] >> (7 - px % 8) & 1;
                const bool inCell = px >= x && px < x + extent.width && y < extent.height;
                if (!inCell && keepsAround)
                    ASSERT_EQ(set, around != 0) << px << "," << y;
                else if (inCell)
                    (set ? cell : text) += 1;
            }
        EXPECT_GT(text, 100);
        EXPECT_GT(cell, text);
    }
    platform::fontDelete(font);
#ifndef _WIN32
    f.height = 100000;
    EXPECT_EQ(platform::fontCreate(f), nullptr) << "cells beyond the engine's sizes are refused";
#endif
}

} // namespace

// A font deleted and asked for again (the platform may keep it for that) renders as before, and
// the bars of one request do not stay with the next.
TEST(StampFonts, FontsAskedForAgainRenderAsBefore) {
    platform::FontDescription f{};
    ASSERT_TRUE(platform::systemFontDescription(&f));
    f.height = 26, f.width = 0, f.weight = 400;
    std::strcpy(f.faceName, "Times New Roman");
    auto render = [&](uint8_t underline) {
        f.underline = underline;
        platform::FontHandle font = platform::fontCreate(f);
        EXPECT_NE(font, nullptr);
        std::vector<uint8_t> bits(std::size_t(160 / 8) * 26, 0xFF);
        EXPECT_TRUE(platform::textRender(font, 3, "Agenda", 6, 160, 26, bits.data()));
        platform::fontDelete(font);
        return bits;
    };
    const std::vector<uint8_t> plain = render(0), underlined = render(1);
    EXPECT_NE(underlined, plain);
    EXPECT_EQ(render(0), plain);
    EXPECT_EQ(render(1), underlined);
}

#ifndef _WIN32 // the Linux text services draw 1-bit glyphs; the system smooths them on colour bitmaps
namespace {

// The ink of a line as its characters give it one by one: each rendered alone onto white at a
// whole-byte position, then placed at its pen, which the extents of the line's beginnings tell
// (the extent of the first i + 1 characters less the advance of character i, kerning included).
// Columns count from the cell's left edge, Margin columns either side for overhanging glyphs.
struct LineInk {
    static constexpr int Margin = 64;
    int32_t width = 0, cell = 0, columns = 0;
    std::vector<uint8_t> ink; // columns x cell, 1 = ink
    bool at(int32_t x, int32_t y) const {
        return x >= -Margin && x < width + Margin && ink[std::size_t(y) * columns + std::size_t(x + Margin)];
    }
};

LineInk inkByCharacters(platform::FontHandle font, const std::string& text) {
    LineInk line;
    platform::TextExtent extent{};
    EXPECT_TRUE(platform::textExtent(font, text.data(), int(text.size()), &extent));
    line.width = extent.width, line.cell = extent.height;
    line.columns = line.width + 2 * LineInk::Margin;
    line.ink.assign(std::size_t(line.columns) * line.cell, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        platform::TextExtent upTo{}, alone{};
        platform::textExtent(font, text.data(), int(i + 1), &upTo);
        platform::textExtent(font, &text[i], 1, &alone);
        const int32_t pen = upTo.width - alone.width;
        const int32_t width = (alone.width + 2 * LineInk::Margin + 31) / 32 * 32, rowBytes = width / 8;
        std::vector<uint8_t> bits(std::size_t(rowBytes) * line.cell, 0xFF);
        EXPECT_TRUE(platform::textRender(font, LineInk::Margin, &text[i], 1, width, line.cell, bits.data()));
        for (int32_t y = 0; y < line.cell; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t column = x + pen; // from the line's margin
                if (!(bits[std::size_t(y) * rowBytes + x / 8] >> (7 - x % 8) & 1) && column < line.columns)
                    line.ink[std::size_t(y) * line.columns + std::size_t(column)] = 1;
            }
    }
    return line;
}

} // namespace

// A line rendered or drawn anywhere, at any bit of a byte, into bits of any content, is the
// pixel-by-pixel placement of its characters' ink: ink where a character has some, the cell where
// it has none (unless transparent), nothing outside the image or the cell.
TEST(StampFonts, LinesArePlacedPixelByPixelAsTheirCharactersInk) {
    struct Font {
        const char* face;
        int32_t height, weight;
        uint8_t italic;
        const char* text;
    } fonts[] = {{"Arial", 30, 400, 0, "Wave fjord 42"},
                 {"Times New Roman", 23, 700, 1, "fjord AV"},
                 {"Courier New", 17, 400, 0, "\xC9t\xE9 \x80 9"}};
    std::mt19937 rng(11);
    for (const Font& f : fonts) {
        platform::FontDescription d{};
        ASSERT_TRUE(platform::systemFontDescription(&d));
        d.height = f.height, d.width = 0, d.weight = f.weight, d.italic = f.italic;
        std::strcpy(d.faceName, f.face);
        platform::FontHandle font = platform::fontCreate(d);
        ASSERT_NE(font, nullptr) << f.face;
        const std::string text = f.text;
        const LineInk line = inkByCharacters(font, text);

        // Rendered into a 1-bit image: 0 for ink, 1 for the cell.
        for (const int32_t x : {-37, -3, 0, 1, 5, 8, 13, 91, 150}) {
            const int32_t width = 192, height = x % 2 ? line.cell - 3 : line.cell + 4, rowBytes = width / 8;
            std::vector<uint8_t> bits(std::size_t(rowBytes) * height);
            for (uint8_t& b : bits) b = uint8_t(rng());
            const std::vector<uint8_t> before = bits;
            ASSERT_TRUE(
                platform::textRender(font, x, text.data(), int(text.size()), width, height, bits.data()));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t px = 0; px < width; ++px) {
                    const std::size_t at = std::size_t(y) * rowBytes + std::size_t(px / 8);
                    const int shift = 7 - px % 8;
                    int expected = before[at] >> shift & 1;
                    if (y < line.cell && px - x >= 0 && px - x < line.width) expected = 1;
                    if (y < line.cell && line.at(px - x, y)) expected = 0;
                    ASSERT_EQ(bits[at] >> shift & 1, expected)
                        << f.face << " at " << x << ": " << px << "," << y;
                }
        }

        // Drawn into a bitmap of each depth: red on green (black on white at 1 bit).
        struct Depth {
            int bits;
            uint32_t ink, cell;
        } depths[] = {{1, 0, 1},
                      {4, 9, 10},
                      {8, 9, 10},
                      {16, 0x7C00, 0x03E0},
                      {24, 0xFF0000, 0x00FF00},
                      {32, 0xFF0000, 0x00FF00}};
        for (const Depth& depth : depths)
            for (const bool transparent : {false, true}) {
                const int32_t x = int32_t(rng() % 80) - 30, y = int32_t(rng() % 20) - 8, width = 150,
                              height = 40;
                NyBitmapHandle bitmap =
                    NyPlatformBitmapCreate(width, height, 1, uint16_t(depth.bits), nullptr);
                ImageDescriptor described{};
                NyPlatformBitmapDescribe(bitmap, &described);
                Picture picture(depth.bits, width, height, int(described.BytesPerRow));
                picture.randomise(rng);
                const long bytes = long(described.BytesPerRow) * height;
                NyPlatformBitmapSetBits(bitmap, bytes, picture.pixels());
                const uint32_t ink = depth.bits == 1 ? 0x000000 : 0x0000FF;
                const uint32_t cell = depth.bits == 1 ? 0xFFFFFF : 0x00FF00;
                ASSERT_TRUE(platform::textDraw(bitmap, font, x, y, text.data(), int(text.size()), ink, cell,
                                               transparent));
                Picture drawn = picture;
                NyPlatformBitmapGetBits(bitmap, bytes, drawn.pixels());
                NyPlatformBitmapDelete(bitmap);
                for (int32_t py = 0; py < height; ++py)
                    for (int32_t px = 0; px < width; ++px) {
                        uint32_t expected = picture.get(px, py);
                        const int32_t cx = px - x, cy = py - y;
                        if (cy >= 0 && cy < line.cell) {
                            if (!transparent && cx >= 0 && cx < line.width) expected = depth.cell;
                            if (line.at(cx, cy)) expected = depth.ink;
                        }
                        ASSERT_EQ(drawn.get(px, py), expected) << f.face << " depth " << depth.bits << " at "
                                                               << x << "," << y << ": " << px << "," << py;
                    }
            }
        platform::fontDelete(font);
    }
}
#endif
