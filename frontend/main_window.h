// frmMain: the operator's window. Four buttons drive the board session: Load, Monochrome, Detect,
// Exit; two text boxes hold the board identification and the cut-off.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "frontend/core/board_session.h"

namespace kelvaro {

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

    // Twips at the screen's resolution.
    static int twips(int value, int dpi) { return (value * dpi + 720) / 1440; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    BoardSession session_;
};

} // namespace kelvaro
