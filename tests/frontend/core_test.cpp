// The board window's logic: the black-and-white step, the Chip.txt lines and messages, and the
// Load / Monochrome / Detect sequence against scripted readers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "frontend/core/board_file.h"
#include "frontend/core/chip_log.h"
#include "tests/frontend/fake_services.h"
#include "tests/support/files.h"

using namespace kelvaro;

namespace {

Picture picture(int width, int height, std::initializer_list<uint8_t> firstRow = {}) {
    Picture p;
    p.width = width, p.height = height, p.stride = (3 * width + 3) / 4 * 4;
    p.bytes.assign(std::size_t(p.stride) * height, 200);
    std::copy(firstRow.begin(), firstRow.end(), p.bytes.begin());
    return p;
}

TEST(Monochrome, CutOffAndEveryPixelOfTheRow) {
    // Averages 162 and 160 against the cut-off 160; then two more pixels of 200 (light).
    const Picture in = picture(4, 1, {150, 160, 175, 150, 160, 170, 0, 0, 0, 255, 255, 255});
    const Picture out = monochrome(in, 160);
    const uint8_t expected[12] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.bytes.data(), expected, 12), 0);
    // The last pixel of a 12-byte row is thresholded too.
    const Picture dark = monochrome(picture(4, 2, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}), 160);
    EXPECT_EQ(dark.bytes[9], 255);
    EXPECT_EQ(dark.bytes[11], 255);
    // Padding bytes stay 0.
    const Picture odd = monochrome(picture(1, 2, {0, 0, 0, 0}), 160);
    EXPECT_EQ(odd.bytes[3], 0);
    EXPECT_EQ(odd.bytes[0], 255);
}

// The generic reader's bitmaps at every depth it hands out, both row orders, to 24 bits.
TEST(Monochrome, PictureFromEveryBitmapDepth) {
    NyRgbQuad colours[256] = {};
    colours[1] = {10, 20, 30, 0};
    colours[2] = {40, 50, 60, 0};
    colours[15] = {70, 80, 90, 0};
    struct Case {
        int bits, height;
        std::vector<uint8_t> pixels; // two rows of three pixels, padded to 4 bytes
        uint8_t expected[2][9];      // blue, green, red of each pixel, top row first
    } cases[] = {
        // Bottom-up: the first row in memory is the bottom one.
        {1,
         2,
         {0x40, 0, 0, 0, 0xA0, 0, 0, 0},
         {{10, 20, 30, 0, 0, 0, 10, 20, 30}, {0, 0, 0, 10, 20, 30, 0, 0, 0}}},
        {4,
         -2,
         {0x12, 0xF0, 0, 0, 0x00, 0x10, 0, 0},
         {{10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 0, 0, 0, 0, 0, 10, 20, 30}}},
        {8,
         -2,
         {1, 2, 15, 0, 0, 0, 1, 0},
         {{10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 0, 0, 0, 0, 0, 10, 20, 30}}},
        {24,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0},
         {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}},
    };
    for (const Case& c : cases) {
        NyBitmapInfoHeader h{};
        h.biSize = 40, h.biWidth = 3, h.biHeight = c.height, h.biPlanes = 1, h.biBitCount = uint16_t(c.bits);
        const std::optional<Picture> p = pictureFromBitmap(c.pixels.data(), h, colours);
        ASSERT_TRUE(p) << c.bits;
        ASSERT_EQ(p->width, 3);
        ASSERT_EQ(p->height, 2);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(p->bytes.data() + y * p->stride, c.expected[y], 9), 0)
                << c.bits << " bits, row " << y;
    }
    NyBitmapInfoHeader h16{};
    h16.biWidth = 3, h16.biHeight = 2, h16.biBitCount = 16;
    const uint8_t none[16] = {};
    EXPECT_FALSE(pictureFromBitmap(none, h16, colours));
}

TEST(Monochrome, CutOffText) {
    const std::pair<const char*, int> cases[] = {{"160", 160}, {" 7 ", 7},  {"0", 0},    {"255", 255},
                                                 {"256", -1},  {"-1", -1},  {"abc", -1}, {"", -1},
                                                 {"1.5", -1},  {"0160", -1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(parseCutoff(text), value) << '"' << text << '"';
}

TEST(ChipLog, LinesAndMessages) {
    SymbolResult entry{};
    entry.CentreX = 1234;
    entry.CentreY = -56;
    std::string forty(40, 'x');
    for (int i = 0; i < 40; ++i) forty[i] = char('A' + i % 26);
    entry.DataLength = 40;
    EXPECT_EQ(chipLine("B7", entry, reinterpret_cast<const uint8_t*>(forty.data())),
              "B7\r\n " + forty.substr(0, 32) + "\r\n " + forty.substr(32) + " 1234 -56 \r\n");
    const uint8_t controls[3] = {'a', 13, 0};
    entry.DataLength = 3;
    EXPECT_EQ(chipLine("", entry, controls), "\r\n a.. 1234 -56 \r\n");
    entry.DataLength = 0;
    entry.CentreX = INT32_MIN;
    entry.CentreY = 0;
    EXPECT_EQ(chipLine("board", entry, nullptr), "board-2147483648  0 \r\n");

    EXPECT_EQ(noSymbolLine("B9"), "B9\r\n (no symbol found)\r\n");
    EXPECT_EQ(symbolsText(2), "Total  Symbols :\t2\r\n");
    EXPECT_EQ(confirmText(), "Data added to Chip.txt in image folder");

    // The windows' list: the version's letter, the centre, the data with control bytes as ".".
    EXPECT_EQ(symbolListText(1, 3, 120, 80, std::string("U7\rZ", 4)), "1. version A at 120, 80: U7.Z");
    EXPECT_EQ(symbolListText(12, 10, 40.5, 7.25, std::string("\x7f\xe9\0", 3)),
              "12. version H at 40.5, 7.25: .\xe9.");
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.program = dir.path("program").string();
        fake.cache = dir.path("cache").string();
        std::filesystem::create_directories(fake.program);
        std::filesystem::create_directories(dir.path("pictures"));
        fake.chosen = dir.path("pictures").string() + "/board.bmp";
        fake.picture = picture(9, 3, {0, 0, 0});
    }
    ny::test::TempDir dir;
    test::FakeServices fake;
};

TEST_F(Session, RefusalsLeaveTheWindowUsable) {
    BoardSession session(fake);
    session.monochrome("160");
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].first, "Load a board picture first.");
    EXPECT_EQ(session.status(), "Load a board picture first.");
    session.detect("");
    EXPECT_EQ(fake.messages.back().first, "Load a board picture first.");

    fake.chosen.clear(); // dialog cancelled
    session.load();
    EXPECT_FALSE(session.loaded());
    EXPECT_EQ(session.status(), "Load cancelled.");
    fake.chosen = dir.path("x.tif").string();
    fake.picture.reset();
    fake.whyNot = "the file is cut short";
    session.load();
    EXPECT_FALSE(session.loaded());
    EXPECT_NE(fake.messages.back().first.find("could not be loaded: the file is cut short"),
              std::string::npos);
    EXPECT_NE(fake.messages.back().first.find("80040002"), std::string::npos);

    fake.picture = picture(9, 3);
    fake.chosen = dir.path("pictures").string() + "/board.bmp";
    session.load();
    ASSERT_TRUE(session.loaded());
    EXPECT_EQ(session.status(), "Loaded board.bmp: 9 x 3 pixels. Next: Monochrome.");
    session.monochrome("abc");
    EXPECT_EQ(fake.messages.back().first, "Enter an RGB cut-off value between 0 and 255.");

    // Detect before Monochrome: refused in words; the reader is not asked.
    int reads = 0;
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams*, HeaderBuffer*) { return ++reads, 24u; };
    session.detect("");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(fake.messages.back().first,
              "Make the black-and-white picture of this board first (Monochrome).");

    // A failed symbol read: in words, nothing written.
    session.monochrome("160");
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams* r, HeaderBuffer*) {
        EXPECT_EQ(r->Length, sizeof(SymbolReadParams));
        EXPECT_EQ(r->Flags, 6u);
        EXPECT_EQ(r->Option, 200u);
        return 24u;
    };
    session.detect("");
    EXPECT_EQ(fake.messages.back().first, "The symbols could not be read: there is no picture to read "
                                          "(status 24). Nothing was added to Chip.txt.");
    EXPECT_EQ(fake.symbolFrees, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("pictures") / "Chip.txt"));

    // A failed read of the black-and-white picture: in words, and Detect says so too.
    fake.onImageRead = [](ImageDescriptor*, ImageReadParams*, HeaderBuffer*) { return 83u; };
    session.monochrome("160");
    EXPECT_NE(fake.messages.back().first.find("the file ends early or its data are damaged (status 83)"),
              std::string::npos);
    session.detect("");
    EXPECT_NE(fake.messages.back().first.find("could not be read: the file ends early"), std::string::npos);
    fake.onImageRead = nullptr;

    // Missing outside libraries: a message, nothing else.
    fake.readersPresent = false;
    session.monochrome("160");
    EXPECT_EQ(fake.messages.back().first, "The library Ny132 could not be loaded");
    session.detect("");
    EXPECT_EQ(fake.messages.back().first,
              "Make the black-and-white picture of this board first (Monochrome).");
}

// A new board drops the previous board's black-and-white picture and read: Detect cannot log
// the old board's symbols under the new board's identification. The dialog opens in the folder
// of the last picture.
TEST_F(Session, LoadStartsAFreshBoard) {
    BoardSession session(fake);
    session.load();
    session.monochrome("160");
    ASSERT_EQ(session.readStatus(), 0);
    ASSERT_TRUE(session.blackAndWhite());
    fake.chosen = dir.path("other").string() + "/second.bmp";
    session.load();
    EXPECT_FALSE(session.blackAndWhite());
    EXPECT_EQ(session.readStatus(), -1);
    int reads = 0;
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams*, HeaderBuffer*) { return ++reads, 0u; };
    session.detect("second");
    EXPECT_EQ(reads, 0);
    session.load();
    ASSERT_EQ(fake.dialogFolders.size(), 3u);
    EXPECT_EQ(fake.dialogFolders[0], "");
    EXPECT_EQ(fake.dialogFolders[1], dir.path("pictures").string());
    EXPECT_EQ(fake.dialogFolders[2], dir.path("other").string());
}

// A board without symbols is said plainly; it is recorded only when the operator says so.
TEST_F(Session, BoardWithoutSymbols) {
    BoardSession session(fake);
    session.load();
    session.monochrome("160");
    fake.onSymbolRead = [](ImageDescriptor*, SymbolReadParams* r, HeaderBuffer*) {
        r->SymbolCount = 0;
        return 0u;
    };
    session.detect("B1");
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].rfind("No symbol was found on this board.", 0), 0u);
    EXPECT_EQ(session.status(), "No symbol was found on this board.");
    EXPECT_FALSE(std::filesystem::exists(dir.path("pictures") / "Chip.txt"));
    fake.answer = true;
    session.detect("B2");
    EXPECT_EQ(session.status(), "No symbol was found on this board. Recorded in Chip.txt.");
    const auto log = ny::test::readAll(dir.path("pictures") / "Chip.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()), "B2\r\n (no symbol found)\r\n");
    EXPECT_TRUE(session.symbols().empty());
}

// Truncated BMP files are named as such; whole ones and other kinds of file pass.
TEST(BoardFile, CutShortBmp) {
    ny::test::TempDir dir;
    Picture p = picture(10, 6);
    const std::string whole = dir.path("whole.bmp").string();
    ASSERT_TRUE(writeMonochromeBmp(whole, p));
    EXPECT_EQ(bmpFault(whole), "");
    auto bytes = ny::test::readAll(whole);
    ny::test::writeAll(dir.path("cut.bmp"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 5));
    EXPECT_NE(bmpFault(dir.path("cut.bmp").string()).find("cut short"), std::string::npos);
    ny::test::writeAll(dir.path("head.bmp"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    EXPECT_EQ(bmpFault(dir.path("head.bmp").string()), "the file ends inside its header");
    ny::test::writeAll(dir.path("text.txt"), {'h', 'i'});
    EXPECT_EQ(bmpFault(dir.path("text.txt").string()), "");
    EXPECT_EQ(bmpFault(dir.path("missing.bmp").string()), "");
}

TEST_F(Session, MonochromeWritesTheBoardFileAndReplacesTheOldRead) {
    BoardSession session(fake);
    session.load();
    std::vector<std::string> names;
    uint8_t pixelBlock[16];
    fake.onImageRead = [&](ImageDescriptor* d, ImageReadParams* r, HeaderBuffer* h) {
        names.push_back(r->FileName);
        EXPECT_EQ(r->Mode, 1u);
        EXPECT_EQ(r->Length, sizeof(ImageReadParams));
        EXPECT_EQ(d->Size, sizeof(ImageDescriptor));
        EXPECT_EQ(h->Header.biSize, 40u);
        d->Pixels = pixelBlock;
        return 0u;
    };
    session.monochrome("160");
    session.monochrome("100");
    EXPECT_EQ(fake.imageFrees, 1) << "the first read's block is released before the second read";
    ASSERT_EQ(names.size(), 2u);
    std::string expected = (std::filesystem::path(fake.program) / "BoardTemp.bmp").string();
#if defined(_WIN32)
    // The reader is given the name in lower case there.
    for (char& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
#endif
    EXPECT_EQ(names[0], expected);
    EXPECT_EQ(session.readStatus(), 0);
    session.release();
    EXPECT_EQ(fake.imageFrees, 2);

    // The file: 1 bit, black then white in the table, the dark first pixel white (a set bit).
    const auto bytes = ny::test::readAll(names[0]);
    ASSERT_EQ(bytes.size(), 14u + 40 + 8 + 3 * 4);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(bytes[58], 255);             // entry 1 is white
    const std::size_t topRow = 62 + 2 * 4; // rows are bottom-up
    EXPECT_EQ(bytes[topRow], 0x80);
    EXPECT_EQ(bytes[62], 0x00);
}

TEST_F(Session, BoardFileFallsBackToTheCacheFolder) {
    fake.program = dir.path("missing-folder/deeper").string();
    BoardSession session(fake);
    session.load();
    session.monochrome("160");
    EXPECT_TRUE(std::filesystem::exists(dir.path("cache") / "BoardTemp.bmp"));
    ASSERT_FALSE(fake.messages.empty());
    EXPECT_NE(fake.messages[0].first.find(dir.path("cache").string()), std::string::npos);
}

TEST_F(Session, DetectAppendsEverySymbolToChipTxtInThePictureFolder) {
    BoardSession session(fake);
    session.load();
    session.monochrome("160");
    // Two entries, the second with more than 4096 data bytes, logged in full.
    std::vector<uint8_t> list;
    auto add = [&](const std::string& data, int32_t x, int32_t y) {
        SymbolResult e{};
        e.DataLength = uint32_t(data.size());
        e.CentreX = x, e.CentreY = y;
        e.EntrySize = uint32_t((sizeof e + data.size() + 3) / 4 * 4);
        const std::size_t at = list.size();
        list.resize(at + e.EntrySize, 0);
        std::memcpy(list.data() + at, &e, sizeof e);
        std::memcpy(list.data() + at + sizeof e, data.data(), data.size());
    };
    add("HELLO", 100, 200);
    const std::string big(5000, 'z');
    add(big, -3, 4);
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams* r, HeaderBuffer*) {
        r->SymbolCount = 2;
        r->Results = list.data();
        r->ResultsHandle = &list;
        return 0u;
    };
    session.detect("B-42");
    ASSERT_EQ(session.symbols().size(), 2u);
    EXPECT_EQ(session.symbols()[0].data, "HELLO");
    EXPECT_EQ(session.status(), "2 symbols read and added to Chip.txt.");
    session.detect("B-43");
    std::string expected = "B-42\r\n HELLO 100  200 \r\nB-42";
    for (std::size_t j = 0; j < big.size(); j += 32) expected += "\r\n " + big.substr(j, 32);
    expected += "-3  4 \r\n";
    const std::string second = [&] {
        std::string s = expected;
        for (std::size_t at; (at = s.find("B-42")) != std::string::npos;) s.replace(at, 4, "B-43");
        return s;
    }();
    const auto log = ny::test::readAll(dir.path("pictures") / "Chip.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()), expected + second);
    EXPECT_EQ(fake.symbolFrees, 2);
    ASSERT_GE(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[fake.messages.size() - 2].first, "Total  Symbols :\t2\r\n");
    EXPECT_EQ(fake.messages.back(),
              std::make_pair(std::string("Data added to Chip.txt in image folder"), std::string("Confirm")));
}

} // namespace
