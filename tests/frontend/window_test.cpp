// The window under Qt's offscreen platform: captions and geometry, the buttons driving the
// session, and a screenshot of the window for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "frontend/main_window.h"
#include "tests/frontend/fake_services.h"
#include "tests/frontend/qt_environment.h"
#include "tests/support/files.h"

using namespace kelvaro;

namespace {

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.program = dir.path("program").string();
        fake.cache = dir.path("cache").string();
        std::filesystem::create_directories(fake.program);
        fake.chosen = dir.path("board.bmp").string();
        Picture p;
        p.width = 4, p.height = 2, p.stride = 12;
        p.bytes.assign(24, 0);
        fake.picture = p;
    }
    ny::test::TempDir dir;
    test::FakeServices fake;
};

TEST_F(Window, CaptionsAndGeometry) {
    MainWindow window(fake);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Kelvaro");
    EXPECT_EQ(window.objectName(), "frmMain");
    const int dpi = window.logicalDpiX();
    struct Control {
        QWidget* widget;
        QString text;
        int left, top, width, height;
    } controls[] = {
        {window.lblBoard, "Enter board identification information to be put in text file:", 120, 120, 2535,
         615},
        {window.txtBoard, "", 240, 600, 2295, 285},
        {window.lblMonochrome, "Enter RGB cut-off value between 0-255 to convert to monochrome:", 120, 960,
         2535, 615},
        {window.txtMonoVal, "160", 960, 1440, 735, 285},
        {window.cmdLoad, "Load", 120, 1920, 2535, 495},
        {window.cmdColor, "Monochrome", 120, 2520, 2535, 495},
        {window.cmdDetect, "Detect", 120, 3120, 2535, 495},
        {window.cmdExit, "Exit", 120, 3720, 2535, 495},
    };
    for (const auto& c : controls) {
        const QRect expected(MainWindow::twips(c.left, dpi), MainWindow::twips(c.top, dpi),
                             MainWindow::twips(c.width, dpi), MainWindow::twips(c.height, dpi));
        EXPECT_EQ(c.widget->geometry(), expected) << c.widget->objectName().toStdString();
        QString text;
        if (auto* label = qobject_cast<QLabel*>(c.widget)) text = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) text = edit->text();
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) text = button->text();
        EXPECT_EQ(text, c.text);
    }
    const QString shot = QString(KELVARO_SCREENSHOT_DIR) + "/kelvaro-window.png";
    EXPECT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

TEST_F(Window, ButtonsDriveTheSession) {
    MainWindow window(fake);
    window.show();
    int reads = 0;
    fake.onImageRead = [&](ImageDescriptor*, ImageReadParams*, HeaderBuffer*) { return ++reads, 0u; };
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams* r, HeaderBuffer*) {
        r->SymbolCount = 0;
        return 0u;
    };
    QTest::mouseClick(window.cmdColor, Qt::LeftButton); // before Load
    EXPECT_EQ(fake.messages.back().first, "Load a board picture first.");
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    EXPECT_TRUE(window.session().loaded());
    window.txtMonoVal->setText("abc");
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    EXPECT_EQ(reads, 0);
    window.txtMonoVal->setText("128");
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    window.txtBoard->setText("B1");
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    EXPECT_EQ(fake.messages.back().first, "Data added to Chip.txt in image folder");
    QTest::mouseClick(window.cmdExit, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.session().loaded());
}

} // namespace
