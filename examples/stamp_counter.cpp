// stamp_counter: a text and a page counter stamped into the bottom left corner of a page.
//
//     stamp_counter page.bmp stamped.bmp 17      ->  "Page  00000017"
//
// NyStampDIB32 draws through the file's header, so the text is upright on the page as seen (row 0
// of TextTop is the top row) and in the page's own colours. The font size is in thousandths of an
// inch, so the text is as tall at every resolution; "Arial" resolves to an installed
// metric-compatible face. NY_QUIET in XResolution silences this call's report box.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nyvorn/stamp.h"
#include "support.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s in.bmp out.bmp counter\n", argv[0]);
        return 2;
    }
    PageFile page;
    if (failed(argv[1], "Ny1bmp32", readPage(argv[1], &page))) return 1;
    const NyBitmapInfoHeader& header = page.header.Header;
    const int width = header.biWidth, height = std::abs(header.biHeight);

    StampParams stamp;
    NyStampInit32(&stamp, sizeof stamp);
    stamp.Flags = NY_STAMP_DRAW;
    stamp.Units = NY_STAMP_UNITS_PIXELS;
    stamp.TextLeft = width / 16;          // in from the left edge
    stamp.TextTop = height - height / 16; // near the bottom edge
    stamp.FontSize = 200;                 // a 0.2-inch character cell
    stamp.TextMode = NY_STAMP_MODE_TEXT_AND_COUNTER;
    stamp.Counter = std::atoi(argv[3]);
    std::strcpy(stamp.Text, "Page");

    page.image.XResolution |= NY_QUIET;
    const int status = failed("stamp", "NyStmp32", NyStampDIB32(&page.image, &stamp, &header)) ||
                       failed(argv[2], "Ny1bmp32", writePage(argv[2], &page));
    if (!status) std::printf("%s: counter %d stamped\n", argv[2], int(stamp.Counter));
    freePage(&page);
    return status;
}
