#include "frontend/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace kelvaro {

MainWindow::MainWindow(Services& services, QWidget* parent) : QWidget(parent), session_(services) {
    setObjectName("frmMain");
    setWindowTitle("Kelvaro");
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The captions are laid out for the classic 8-point dialog font: 11 pixels at 96 dpi.
    QFont dialogFont = font();
    dialogFont.setPixelSize(twips(165, dpi));
    setFont(dialogFont);
    auto place = [&](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(name);
        w->setGeometry(twips(left, dpi), twips(top, dpi), twips(width, dpi), twips(height, dpi));
    };
    lblBoard = new QLabel("Enter board identification information to be put in text file:", this);
    lblBoard->setWordWrap(true);
    place(lblBoard, "lblBoard", 120, 120, 2535, 615);
    txtBoard = new QLineEdit(this);
    place(txtBoard, "txtBoard", 240, 600, 2295, 285);
    lblMonochrome = new QLabel("Enter RGB cut-off value between 0-255 to convert to monochrome:", this);
    lblMonochrome->setWordWrap(true);
    place(lblMonochrome, "lblMonochrome", 120, 960, 2535, 615);
    txtMonoVal = new QLineEdit("160", this);
    place(txtMonoVal, "txtMonoVal", 960, 1440, 735, 285);
    cmdLoad = new QPushButton("Load", this);
    place(cmdLoad, "cmdLoad", 120, 1920, 2535, 495);
    cmdColor = new QPushButton("Monochrome", this);
    place(cmdColor, "cmdColor", 120, 2520, 2535, 495);
    cmdDetect = new QPushButton("Detect", this);
    place(cmdDetect, "cmdDetect", 120, 3120, 2535, 495);
    cmdExit = new QPushButton("Exit", this);
    place(cmdExit, "cmdExit", 120, 3720, 2535, 495);

    // The controls reach down to 4215 twips, so the 2850 x 4350 twips are the window's client area.
    setFixedSize(twips(2850, dpi), twips(4350, dpi));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(cmdLoad, &QPushButton::clicked, this, [this] { session_.load(); });
    connect(cmdColor, &QPushButton::clicked, this,
            [this] { session_.monochrome(txtMonoVal->text().toStdString()); });
    connect(cmdDetect, &QPushButton::clicked, this,
            [this] { session_.detect(txtBoard->text().toLocal8Bit().toStdString()); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
}

MainWindow::~MainWindow() {
    session_.release();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    session_.release();
    event->accept();
}

} // namespace kelvaro
