/* write_symbol: a Code One symbol with a short text painted into the top right corner of a page.
 *
 *     write_symbol page.bmp marked.bmp "Batch 7, page 1"
 *
 * NyCodeOneWriteDIB paints into the pixels through the file's header, so the symbol lands where
 * the record says on the page as seen, whatever the file's row order, and in the page's own colours
 * (any depth from 1 to 32 bits). The area is given in hundredths of an inch, so the symbol sits as
 * far from the corner at every resolution. The NY_QUIET bit in XResolution silences this one
 * call's report box. */
#include <stdio.h>

#include "nyvorn/codeone.h"
#include "support.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s in.bmp out.bmp text\n", argv[0]);
        return 2;
    }
    PageFile page;
    if (failed(argv[1], "Ny1bmp32", readPage(argv[1], &page))) return 1;

    CodeOneWriteParams symbol;
    NyCodeOneWriteInit(&symbol, sizeof symbol);
    symbol.Units = NY_C1_UNITS_HUNDREDTHS_INCH;
    symbol.AreaLeft = 0;
    symbol.AreaTop = 30;              /* 0.3 inch below the top edge */
    symbol.AreaWidth = 0;             /* to the right edge, */
    symbol.Flags = NY_C1_ALIGN_RIGHT; /* against it */
    symbol.ModuleSize = 20;           /* modules of 0.02 inch (6 pixels at 300 dpi) */
    symbol.Data = argv[3];
    symbol.DataLength = 0; /* up to the terminating zero */

    page.image.XResolution |= NY_QUIET;
    int status = failed("symbol", "Ny5w32", NyCodeOneWriteDIB(&page.image, &symbol, &page.header)) ||
                 failed(argv[2], "Ny1bmp32", writePage(argv[2], &page));
    if (!status) printf("%s: \"%s\" written as a Code One symbol\n", argv[2], argv[3]);
    freePage(&page);
    return status;
}
