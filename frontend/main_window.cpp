#include "frontend/main_window.h"

#include "frontend/core/chip_log.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace kelvaro {
namespace {

QImage toImage(const Picture& p) {
    return QImage(p.bytes.data(), p.width, p.height, p.stride, QImage::Format_BGR888).copy();
}

} // namespace

PictureView::PictureView(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureView::setOutlines(const std::vector<std::vector<std::pair<double, double>>>& outlines) {
    outlines_ = outlines;
    update();
}

QRectF PictureView::pictureRect() const {
    const int top = fontMetrics().height() + 4;
    const QRectF area(2, top, width() - 4, height() - top - 2);
    if (picture_.isNull() || area.width() <= 0 || area.height() <= 0) return area;
    const double scale = std::min(area.width() / picture_.width(), area.height() / picture_.height());
    const QSizeF size(picture_.width() * scale, picture_.height() * scale);
    // Centred across, under the caption.
    return QRectF(QPointF(area.center().x() - size.width() / 2, area.top()), size);
}

QPointF PictureView::toWidget(double x, double y) const {
    const QRectF r = pictureRect();
    if (picture_.isNull()) return r.topLeft();
    return {r.left() + x * r.width() / picture_.width(), r.top() + y * r.height() / picture_.height()};
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawText(QRect(2, 0, width() - 4, fontMetrics().height() + 2), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(caption_, Qt::ElideRight, width() - 4));
    const QRectF r = pictureRect();
    painter.fillRect(r, palette().color(QPalette::Mid));
    if (picture_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(r, picture_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outlineColour(), 2));
    for (const auto& outline : outlines_) {
        QPolygonF polygon;
        for (const auto& [x, y] : outline) polygon << toWidget(x, y);
        painter.drawPolygon(polygon);
    }
}

MainWindow::MainWindow(Services& services, QWidget* parent) : QWidget(parent), session_(services) {
    setObjectName("frmMain");
    setWindowTitle("Kelvaro");

    controls_ = new QWidget(this);
    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(0, 0, 0, 0);
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    lblBoard =
        named(new QLabel("Enter board identification information to be put in text file:"), "lblBoard");
    lblBoard->setWordWrap(true);
    txtBoard = named(new QLineEdit, "txtBoard");
    lblMonochrome =
        named(new QLabel("Enter RGB cut-off value between 0-255 to convert to monochrome:"), "lblMonochrome");
    lblMonochrome->setWordWrap(true);
    txtMonoVal = named(new QLineEdit("160"), "txtMonoVal");
    cmdLoad = named(new QPushButton("Load"), "cmdLoad");
    cmdColor = named(new QPushButton("Monochrome"), "cmdColor");
    cmdDetect = named(new QPushButton("Detect"), "cmdDetect");
    cmdExit = named(new QPushButton("Exit"), "cmdExit");
    lblBoard->setBuddy(txtBoard);
    lblMonochrome->setBuddy(txtMonoVal);
    column->addWidget(lblBoard);
    column->addWidget(txtBoard);
    column->addSpacing(6);
    column->addWidget(lblMonochrome);
    auto* cutoffRow = new QHBoxLayout;
    cutoffRow->addStretch();
    cutoffRow->addWidget(txtMonoVal);
    cutoffRow->addStretch();
    column->addLayout(cutoffRow);
    column->addSpacing(10);
    for (QPushButton* b : {cmdLoad, cmdColor, cmdDetect, cmdExit}) column->addWidget(b);
    column->addStretch();

    picBoard = named(new PictureView("Board picture"), "picBoard");
    picMono = named(new PictureView("Black and white"), "picMono");
    lstSymbols = named(new QListWidget, "lstSymbols");
    lblStatus = named(new QLabel, "lblStatus");
    lblStatus->setWordWrap(true);
    lblStatus->setFrameShape(QFrame::StyledPanel);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(picBoard);
    pictures->addWidget(picMono);
    auto* right = new QVBoxLayout;
    right->addLayout(pictures, 3);
    right->addWidget(lstSymbols, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(controls_, 0, Qt::AlignTop);
    body->addLayout(right, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addWidget(lblStatus);

    fitToFont();
    refresh();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(cmdLoad, &QPushButton::clicked, this, [this] {
        session_.load();
        refresh();
    });
    connect(cmdColor, &QPushButton::clicked, this, [this] {
        session_.monochrome(txtMonoVal->text().toStdString());
        refresh();
    });
    connect(cmdDetect, &QPushButton::clicked, this, [this] {
        session_.detect(txtBoard->text().toLocal8Bit().toStdString());
        refresh();
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
}

MainWindow::~MainWindow() {
    session_.release();
}

void MainWindow::fitToFont() {
    const QFontMetrics fm(font());
    // Wide enough for the longest word group of the captions and every button caption, and for
    // about 26 average characters, so that each caption wraps into a few short lines.
    int width = 26 * fm.averageCharWidth();
    for (QPushButton* b : {cmdLoad, cmdColor, cmdDetect, cmdExit})
        width = std::max(width, b->sizeHint().width());
    for (QLabel* l : {lblBoard, lblMonochrome})
        for (const QString& word : l->text().split(' '))
            width = std::max(width, fm.horizontalAdvance(word) + 8);
    controls_->setFixedWidth(width);
    for (QLabel* l : {lblBoard, lblMonochrome}) l->setMinimumHeight(l->heightForWidth(width));
    txtMonoVal->setFixedWidth(fm.horizontalAdvance("00000") + 16);
    lblStatus->setMinimumHeight(2 * fm.lineSpacing() + 8);
    // Room for the two pictures beside the controls, growing with the font too.
    const int view = std::max(240, 20 * fm.averageCharWidth());
    setMinimumSize(width + 2 * view, 0);
    resize(std::max(width + 3 * view, this->width()),
           std::max(controls_->sizeHint().height() + 140, height()));
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitToFont();
    QWidget::changeEvent(event);
}

void MainWindow::refresh() {
    const auto& board = session_.board();
    picBoard->setPicture(board ? toImage(*board) : QImage());
    const auto& mono = session_.blackAndWhite();
    picMono->setPicture(mono ? toImage(*mono) : QImage());
    std::vector<std::vector<std::pair<double, double>>> outlines;
    lstSymbols->clear();
    int n = 0;
    for (const FoundSymbol& s : session_.symbols()) {
        outlines.push_back(s.corners());
        lstSymbols->addItem(
            QString::fromLatin1(symbolListText(++n, s.version, s.centreX, s.centreY, s.data).c_str()));
    }
    picBoard->setOutlines(outlines);
    picMono->setOutlines(outlines);
    lblStatus->setText(QString::fromStdString(session_.status()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    session_.release();
    event->accept();
}

} // namespace kelvaro
