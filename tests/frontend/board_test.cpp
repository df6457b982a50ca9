// Kelvaro end to end with the real outside readers: a 24-bit board picture with two Code One
// symbols painted by Ny5w32 goes through Load, Monochrome and Detect in the window, and Chip.txt in
// the picture's folder holds one line per symbol with the decoded data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstring>
#include <memory>
#include <set>

#include "codeone_symbol/version_table.h"
#include "frontend/main_window.h"
#include "frontend/qt_services.h"
#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "tests/frontend/board_picture.h"
#include "tests/frontend/qt_environment.h"
#include "tests/outside/pictures.h"
#include "tests/support/files.h"

using namespace kelvaro;
using kelvaro::test::BoardSymbol;
using kelvaro::test::expectEachSymbolLogged;
using kelvaro::test::writeBoard;

namespace {

// The desktop, but with the dialog answered and the boxes recorded.
struct ScriptedDesktop : QtServices {
    std::string chosen, program;
    std::vector<std::pair<std::string, std::string>> messages;
    std::string chooseFile(const std::string&, const std::string&) override { return chosen; }
    bool ask(const std::string& text, const std::string&) override {
        messages.emplace_back(text, "?");
        return false;
    }
    void message(const std::string& text, const std::string& title) override {
        messages.emplace_back(text, title);
    }
    std::string programFolder() override { return program; }
};

// The window on the scripted desktop, shown, after Load of `board` (the program's folder: `program`).
std::unique_ptr<MainWindow> loadedWindow(ScriptedDesktop& desktop, const std::string& board,
                                         const std::string& program) {
    desktop.chosen = board;
    desktop.program = program;
    auto window = std::make_unique<MainWindow>(desktop);
    desktop.setOwner(window.get());
    window->show();
    QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
    EXPECT_TRUE(window->session().loaded());
    return window;
}

TEST(KelvaroBoard, LoadMonochromeDetectLogsEverySymbol) {
    ny::test::TempDir dir;
    const std::string board = dir.path("board.bmp").string();
    const std::vector<BoardSymbol> symbols = {{"BOARD 0017 / CHIP U4", 40, 40},
                                              {"lot 2026-12-18 #334455", 380, 90}};
    writeBoard(board, symbols);

    ScriptedDesktop desktop;
    const auto shown = loadedWindow(desktop, board, dir.path("").string());
    MainWindow& window = *shown;
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    ASSERT_EQ(window.session().readStatus(), 0)
        << (desktop.messages.empty() ? "" : desktop.messages.back().first);
    window.txtBoard->setText("B7");
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_GE(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[desktop.messages.size() - 2].first, "Total  Symbols :\t2\r\n");
    EXPECT_EQ(desktop.messages.back().first, "Data added to Chip.txt in image folder");

    // Each line: board text, CR LF, a space and the data (under 32 bytes: one line), the centre.
    expectEachSymbolLogged(dir.path("Chip.txt"), "B7", symbols);

    // The window lists both and outlines each about the place it was painted at.
    EXPECT_EQ(window.lstSymbols->count(), 2);
    ASSERT_EQ(window.session().symbols().size(), 2u);
    for (const FoundSymbol& f : window.session().symbols()) {
        const BoardSymbol& s = f.data == symbols[0].data ? symbols[0] : symbols[1];
        const auto& v = ny::codeone::versionInfo(int(f.version));
        // Upright: the corners are the symbol's own, two modules inside its quiet zone.
        const auto corners = f.corners();
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_NEAR(corners[0].first, s.left + 2 * 6, 3) << f.data;
        EXPECT_NEAR(corners[0].second, s.top + 2 * 6, 3) << f.data;
        EXPECT_NEAR(corners[2].first, s.left + (v.width + 2) * 6, 3) << f.data;
        EXPECT_NEAR(corners[2].second, s.top + (v.height + 2) * 6, 3) << f.data;
    }
}

// A TIFF board (which Qt cannot decode here) and a JPEG board come through the generic image
// reader; a JPEG cut short is refused, not shown half grey.
TEST(KelvaroBoard, TiffAndJpegBoardsThroughTheGenericReader) {
    ny::test::TempDir dir;
    const std::string bmp = dir.path("board.bmp").string();
    writeBoard(bmp, {{"TIFF BOARD 9", 60, 50}});
    QImage image(QString::fromStdString(bmp));
    ASSERT_FALSE(image.isNull());
    ny::test::Colours colours;
    colours.width = image.width(), colours.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    const auto tif = dir.path("board.tif");
    ASSERT_TRUE(ny::test::tiff(tif, colours, ny::test::TiffKind::RgbLzw, 300, false));
    ScriptedDesktop desktop;
    const auto shown = loadedWindow(desktop, tif.string(), dir.path("").string());
    MainWindow& window = *shown;
    EXPECT_EQ(window.picBoard->picture().size(), image.size());
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_EQ(window.session().symbols().size(), 1u);
    EXPECT_EQ(window.session().symbols()[0].data, "TIFF BOARD 9");

    const auto jpg = dir.path("board.jpg");
    const std::vector<uint8_t> jpeg = ny::test::jpeg(colours, false, 300, 92);
    ny::test::writeAll(jpg, jpeg);
    desktop.chosen = jpg.string();
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    EXPECT_EQ(window.session().pictureName(), jpg.string());
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_EQ(window.session().symbols().size(), 1u);
    EXPECT_EQ(window.session().symbols()[0].data, "TIFF BOARD 9");

    ny::test::writeAll(dir.path("cut.jpg"),
                       std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)));
    desktop.chosen = dir.path("cut.jpg").string();
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    EXPECT_NE(desktop.messages.back().first.find("ends early or its data are damaged"), std::string::npos)
        << desktop.messages.back().first;
    EXPECT_EQ(window.session().pictureName(), jpg.string());
}

// Pictures that Qt decodes (BMP among them) come out blue byte first, as every picture of the window.
TEST(KelvaroBoard, QtDecodedPicturesAreBlueFirst) {
    ny::test::TempDir dir;
    const std::string file = dir.path("colours.bmp").string();
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    ASSERT_TRUE(image.save(QString::fromStdString(file), "BMP"));
    QtServices desktop;
    std::string why;
    const std::optional<Picture> picture = desktop.loadPicture(file, why);
    ASSERT_TRUE(picture) << why;
    const std::vector<uint8_t> row(picture->bytes.begin(), picture->bytes.begin() + 6);
    EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
}

// A board picture cut short is refused in words and the board before it stays loaded; a board
// without symbols is said plainly, and nothing is written unless the operator says so.
TEST(KelvaroBoard, CutShortPictureAndBoardWithoutSymbols) {
    ny::test::TempDir dir;
    const std::string empty = dir.path("empty.bmp").string();
    writeBoard(empty, {});
    const auto bytes = ny::test::readAll(empty);
    ny::test::writeAll(dir.path("cut.bmp"),
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    ScriptedDesktop desktop;
    const auto shown = loadedWindow(desktop, empty, dir.path("").string());
    MainWindow& window = *shown;
    desktop.chosen = dir.path("cut.bmp").string();
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    ASSERT_FALSE(desktop.messages.empty());
    EXPECT_NE(desktop.messages.back().first.find("cut short"), std::string::npos)
        << desktop.messages.back().first;
    EXPECT_EQ(window.session().pictureName(), empty);
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    EXPECT_EQ(desktop.messages.back().second, "?");
    EXPECT_EQ(window.lblStatus->text(), "No symbol was found on this board.");
    EXPECT_FALSE(std::filesystem::exists(dir.path("Chip.txt")));
}

TEST(KelvaroBoard, MissingSymbolReaderLeavesTheWindowUsable) {
    ny::test::TempDir dir;
    const std::string board = dir.path("board.bmp").string();
    writeBoard(board, {{"X", 10, 10}});
    ScriptedDesktop desktop;
    desktop.chosen = board;
    desktop.program = dir.path("").string();
    desktop.setLibraryNames("Ny132", "NoSuchReader");
    MainWindow window(desktop);
    window.show();
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_FALSE(desktop.messages.empty());
    EXPECT_NE(desktop.messages.back().first.find("NoSuchReader could not be loaded"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path("Chip.txt")));
    // Still usable: a new cut-off and Monochrome work.
    window.txtMonoVal->setText("90");
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    EXPECT_EQ(window.session().readStatus(), 0);
}

} // namespace
