// frmMain: the operator's window. Four buttons drive the board session: Load, Monochrome, Detect,
// Exit; two text boxes hold the board identification and the cut-off. Beside them the loaded
// picture and its black-and-white picture, each found symbol outlined on both, the symbols' data
// in a list, and a status line that says what the last step did.
//
// The controls keep their order, captions and behaviour; they sit in layouts sized from the
// window's font, so that every caption shows whole at any font size or screen scale.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "frontend/core/board_session.h"

namespace kelvaro {

// A picture scaled to fit, with outlines drawn over it.
class PictureView : public QWidget {
  public:
    explicit PictureView(const QString& caption, QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    void setOutlines(const std::vector<std::vector<std::pair<double, double>>>& outlines);
    const QImage& picture() const { return picture_; }
    // Where a point of the picture lands in the widget.
    QPointF toWidget(double x, double y) const;
    static QColor outlineColour() { return QColor(255, 0, 160); }
    QSize sizeHint() const override { return {320, 260}; }
    QSize minimumSizeHint() const override { return {120, 100}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QRectF pictureRect() const;
    QString caption_;
    QImage picture_;
    std::vector<std::vector<std::pair<double, double>>> outlines_;
};

class MainWindow : public QWidget {
  public:
    explicit MainWindow(Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    BoardSession& session() { return session_; }
    QLineEdit* txtBoard;
    QLineEdit* txtMonoVal;
    QPushButton* cmdLoad;
    QPushButton* cmdColor;
    QPushButton* cmdDetect;
    QPushButton* cmdExit;
    QLabel* lblBoard;
    QLabel* lblMonochrome;
    PictureView* picBoard;
    PictureView* picMono;
    QListWidget* lstSymbols;
    QLabel* lblStatus;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Sizes that follow the font: the controls' column and the captions' heights.
    void fitToFont();
    // Shows the session's pictures, symbols and status after a step.
    void refresh();

    BoardSession session_;
    QWidget* controls_;
};

} // namespace kelvaro
