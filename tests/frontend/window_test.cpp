// The window (offscreen, or on the X server of a virtual display when run there): the controls
// keep their captions and order and show whole at every font size; the buttons drive the session
// and the status line follows each step; the pictures are shown and the symbols outlined on them.
// Screenshots are saved for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstring>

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
        p.width = 240, p.height = 160, p.stride = 3 * 240;
        p.bytes.assign(std::size_t(p.stride) * p.height, 210);
        for (int y = 50; y < 110; ++y) // a dark square where the symbol will be
            std::memset(p.bytes.data() + std::size_t(y) * p.stride + 3 * 90, 30, 3 * 60);
        fake.picture = p;
    }
    void shoot(QWidget& w, const std::string& name) {
        const QString folder = qEnvironmentVariable("KELVARO_SCREENSHOTS", KELVARO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QString shot = folder + "/" + QString::fromStdString(name) + ".png";
        EXPECT_TRUE(w.grab().save(shot)) << shot.toStdString();
    }
    ny::test::TempDir dir;
    test::FakeServices fake;
};

TEST_F(Window, CaptionsWholeAndInOrderAtEveryFontSize) {
    for (int pixels : {11, 15, 22, 32}) {
        MainWindow window(fake);
        QFont f = window.font();
        f.setPixelSize(pixels);
        window.setFont(f);
        window.show();
        QApplication::processEvents();
        const std::string what = std::to_string(pixels) + "-pixel font";
        EXPECT_EQ(window.windowTitle(), "Kelvaro");
        EXPECT_EQ(window.objectName(), "frmMain");
        struct Control {
            QWidget* widget;
            const char* name;
            QString text;
        } controls[] = {
            {window.lblBoard, "lblBoard", "Enter board identification information to be put in text file:"},
            {window.txtBoard, "txtBoard", ""},
            {window.lblMonochrome, "lblMonochrome",
             "Enter RGB cut-off value between 0-255 to convert to monochrome:"},
            {window.txtMonoVal, "txtMonoVal", "160"},
            {window.cmdLoad, "cmdLoad", "Load"},
            {window.cmdColor, "cmdColor", "Monochrome"},
            {window.cmdDetect, "cmdDetect", "Detect"},
            {window.cmdExit, "cmdExit", "Exit"},
        };
        int below = 0;
        for (const auto& c : controls) {
            QWidget* w = c.widget;
            EXPECT_EQ(w->objectName().toStdString(), c.name);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                // Wrapped into the label's width, every line fits its height.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name << ", " << what;
            }
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                text = edit->text();
                EXPECT_GE(edit->height(), w->fontMetrics().height()) << c.name << ", " << what;
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
                EXPECT_LE(w->fontMetrics().horizontalAdvance(text), button->width() - 8)
                    << c.name << ", " << what;
                EXPECT_GE(button->height(), w->fontMetrics().height()) << c.name << ", " << what;
            }
            EXPECT_EQ(text, c.text) << c.name;
            // Top to bottom in this order, none over another, all inside the window.
            const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_GE(r.top(), below) << c.name << ", " << what;
            below = r.bottom() + 1;
            EXPECT_TRUE(window.rect().contains(r)) << c.name << ", " << what;
        }
        shoot(window, "kelvaro-window-" + std::to_string(pixels) + "px");
    }
}

TEST_F(Window, ButtonsDriveTheSessionAndTheStatusLineFollows) {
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
    EXPECT_EQ(window.lblStatus->text(), "Load a board picture first.");
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    EXPECT_TRUE(window.session().loaded());
    EXPECT_EQ(window.lblStatus->text(), "Loaded board.bmp: 240 x 160 pixels. Next: Monochrome.");
    EXPECT_EQ(window.picBoard->picture().size(), QSize(240, 160));
    EXPECT_TRUE(window.picMono->picture().isNull());
    window.txtMonoVal->setText("abc");
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    EXPECT_EQ(reads, 0);
    window.txtMonoVal->setText("128");
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(window.picMono->picture().size(), QSize(240, 160));
    EXPECT_EQ(window.lblStatus->text().left(31), "Black and white at cut-off 128,");
    window.txtBoard->setText("B1");
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(window.lblStatus->text(), "No symbol was found on this board.");
    QTest::mouseClick(window.cmdExit, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.session().loaded());
}

// A symbol found at a known place: outlined on both pictures, listed with its data.
TEST_F(Window, FoundSymbolsOutlinedAndListed) {
    MainWindow window(fake);
    window.resize(900, 600);
    window.show();
    std::vector<uint8_t> list(sizeof(SymbolResult) + 8, 0);
    SymbolResult e{};
    e.Version = 3; // A: 18 x 16 modules
    e.CentreX = 120, e.CentreY = 80, e.Rotation = 20, e.ModuleSize = 300;
    e.DataLength = 4;
    e.EntrySize = uint32_t(list.size());
    std::memcpy(list.data(), &e, sizeof e);
    std::memcpy(list.data() + sizeof e, "U7\x01Z", 4);
    fake.onSymbolRead = [&](ImageDescriptor*, SymbolReadParams* r, HeaderBuffer*) {
        r->SymbolCount = 1;
        r->Results = list.data();
        r->ResultsHandle = &list;
        return 0u;
    };
    QTest::mouseClick(window.cmdLoad, Qt::LeftButton);
    QTest::mouseClick(window.cmdColor, Qt::LeftButton);
    QTest::mouseClick(window.cmdDetect, Qt::LeftButton);
    ASSERT_EQ(window.lstSymbols->count(), 1);
    EXPECT_EQ(window.lstSymbols->item(0)->text(), "1. version A at 120, 80: U7.Z");
    EXPECT_EQ(window.lblStatus->text(), "1 symbol read and added to Chip.txt.");
    QApplication::processEvents();
    const std::vector<std::pair<double, double>> corners = window.session().symbols()[0].corners();
    ASSERT_EQ(corners.size(), 4u);
    for (PictureView* view : {window.picBoard, window.picMono}) {
        const QImage shot = view->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // The outline's colour at every corner and at the middle of every side; none at the centre.
        auto outlined = [&](QPointF at) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QPoint p = ((at + QPointF(dx, dy)) * ratio).toPoint();
                    if (shot.rect().contains(p) && shot.pixelColor(p) == PictureView::outlineColour())
                        return true;
                }
            return false;
        };
        for (size_t i = 0; i < 4; ++i) {
            const auto [x0, y0] = corners[i];
            const auto [x1, y1] = corners[(i + 1) % 4];
            EXPECT_TRUE(outlined(view->toWidget(x0, y0)))
                << view->objectName().toStdString() << " corner " << i;
            EXPECT_TRUE(outlined(view->toWidget((x0 + x1) / 2, (y0 + y1) / 2)))
                << view->objectName().toStdString() << " side " << i;
        }
        EXPECT_FALSE(outlined(view->toWidget(120, 80))) << view->objectName().toStdString();
    }
    // The corners: 18 x 16 modules of 3 pixels about the centre, turned by 20 degrees.
    const double a = 20 * 3.14159265358979 / 180;
    EXPECT_NEAR(corners[0].first, 120 - 27 * std::cos(a) + 24 * std::sin(a), 1e-6);
    EXPECT_NEAR(corners[0].second, 80 - 27 * std::sin(a) - 24 * std::cos(a), 1e-6);
    shoot(window, "kelvaro-window-outlines");
}

} // namespace
