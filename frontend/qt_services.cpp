#include "frontend/qt_services.h"

#include "frontend/core/board_file.h"
#include "frontend/core/reader_picture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstring>

namespace kelvaro {

QString QtServices::qtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << (parts[i].contains('(') ? parts[i].section('(', 0, 0).trimmed() : parts[i]) + " (" +
                       patterns + ")";
    }
    return filters.join(";;");
}

std::string QtServices::chooseFile(const std::string& filter, const std::string& folder) {
    return QFileDialog::getOpenFileName(owner_, QString(), QString::fromStdString(folder), qtFilter(filter))
        .toStdString();
}

void QtServices::message(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title.empty() ? "Kelvaro" : title),
                    QString::fromStdString(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtServices::ask(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title.empty() ? "Kelvaro" : title),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<Picture> QtServices::loadPicture(const std::string& file, std::string& why) {
    // A BMP whose rows the file does not hold would load with made-up rows.
    if (std::string fault = bmpFault(file); !fault.empty()) {
        why = fault;
        return std::nullopt;
    }
    QImageReader reader(QString::fromStdString(file));
    // BMP files through Qt, every other kind through the generic image reader, which refuses a
    // file cut short where Qt would show what it has; Qt again only when that reader is missing.
    if (reader.format() != "bmp") {
        std::string missing;
        if (imageRead(missing) && imageFree(missing)) return readThroughImageReader(*this, file, why);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        why = reader.errorString().toStdString();
        return std::nullopt;
    }
    // Every depth becomes 24 bits; Qt keeps the red byte first, the bitmap layout wants blue first.
    image = image.convertToFormat(QImage::Format_RGB888);
    Picture picture = Picture::sized(image.width(), image.height());
    for (int y = 0; y < picture.height; ++y) {
        const uchar* in = image.constScanLine(y);
        uint8_t* out = picture.bytes.data() + std::size_t(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return picture;
}

std::string QtServices::programFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

std::string QtServices::cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
}

void* QtServices::bind(QLibrary& library, const char* name, const char* routine, std::string& why) {
    if (!library.isLoaded()) {
        // Beside the program (the build tree), then in the library folder of an installed kit, then
        // wherever the system looks.
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const QString files[] = {programFolder.filePath(name),
                                 programFolder.filePath(QStringLiteral(KELVARO_READER_FOLDER "/") + name),
                                 QString(name)};
        for (const QString& file : files) {
            library.setFileName(file);
            if (library.load()) break;
        }
        if (!library.isLoaded()) {
            why = std::string("The library ") + name +
                  " could not be loaded: " + library.errorString().toStdString();
            return nullptr;
        }
    }
    void* address = reinterpret_cast<void*>(library.resolve(routine));
    if (!address) why = std::string("The routine ") + routine + " is missing from " + name + ".";
    return address;
}

Ny1ReadDIBFunction QtServices::imageRead(std::string& why) {
    return reinterpret_cast<Ny1ReadDIBFunction>(
        bind(imageReader_, imageReaderName_.c_str(), "Ny1ReadDIB", why));
}
Ny1ReadFreeMemoryFunction QtServices::imageFree(std::string& why) {
    return reinterpret_cast<Ny1ReadFreeMemoryFunction>(
        bind(imageReader_, imageReaderName_.c_str(), "Ny1ReadFreeMemory", why));
}
Ny7ReadDIBFunction QtServices::symbolRead(std::string& why) {
    return reinterpret_cast<Ny7ReadDIBFunction>(
        bind(symbolReader_, symbolReaderName_.c_str(), "Ny7ReadDIB", why));
}
Ny7ReadFreeMemoryFunction QtServices::symbolFree(std::string& why) {
    return reinterpret_cast<Ny7ReadFreeMemoryFunction>(
        bind(symbolReader_, symbolReaderName_.c_str(), "Ny7ReadFreeMemory", why));
}

} // namespace kelvaro
