// Kelvaro: reads the symbols on pictures of boards and logs them with the board's identification.
#include <QApplication>

#include "frontend/main_window.h"
#include "frontend/qt_services.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kelvaro");
    kelvaro::QtServices services;
    kelvaro::MainWindow window(services);
    services.setOwner(&window);
    window.show();
    return app.exec();
}
