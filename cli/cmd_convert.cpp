// nyvorn convert IN.bmp OUT.bmp: reads a BMP file and writes it again as an uncompressed one.
#include <cstdio>

#include "cli/command.h"
#include "cli/page_files.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

int runConvert(const std::string& in, const std::string& out) {
    ImageDescriptor image;
    HeaderBuffer header;
    uint32_t status = readBmpFile(in, image, header);
    if (status != 0) {
        reportStatus(in, "Ny1bmp32", status);
        return ExitFailed;
    }
    // The header goes with the pixels, so the picture keeps its width and its orientation.
    BmpWriteParams write;
    NyBmpWriteInit(&write, sizeof write);
    write.FileName = out.c_str();
    write.Mode = NY_BMP_MODE_QUIET;
    status = NyBmpWriteDIB(&image, &write, &header);
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    if (status != 0) {
        reportStatus(out, "Ny1bmp32", status);
        return ExitFailed;
    }
    const NyBitmapInfoHeader& h = header.Header;
    const bool masks = h.biBitCount == 16 || h.biBitCount == 32;
    const long long rowsBytes = (long long)image.Height * image.BytesPerRow;
    const int tableBytes = h.biBitCount <= 8 ? 4 << h.biBitCount : masks ? 12 : 0;
    std::printf("%s: %d x %d pixels, %u bit%s per pixel, uncompressed%s, bottom row first, %lld bytes\n",
                out.c_str(), image.Width, image.Height, h.biBitCount, h.biBitCount == 1 ? "" : "s",
                masks ? " with colour masks" : "", 54 + tableBytes + rowsBytes);
    return ExitOk;
}

const bool registered = registerCommand(
    "convert", "Write a BMP file again, uncompressed and bottom row first", [](CLI::App& app) {
        app.footer("The picture keeps its width and its orientation: the file is read with its header and "
                   "written from it (NyBmpReadDIB, NyBmpWriteDIB). RLE-compressed pictures come out "
                   "uncompressed; 16- and 32-bit ones keep their colour masks. 2-bit pictures cannot be "
                   "written.");
        auto in = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        app.add_option("in", *in, "BMP file to read")->required()->check(CLI::ExistingFile);
        app.add_option("out", *out, "BMP file to create (an existing one is replaced)")->required();
        return [=] { return runConvert(*in, *out); };
    });

} // namespace
} // namespace nyvorn::cli
