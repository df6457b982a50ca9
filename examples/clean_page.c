/* clean_page: the whole clean-up of a scanned 1-bit page read from a BMP file, written back to a
 * BMP file upright and with its own width.
 *
 *     clean_page scan.bmp clean.bmp
 *
 * Specks go first (they would disturb the skew measurement), then the page is straightened, then
 * the ruled lines are removed from the straight page. Every step uses the DIB entry form with the
 * header that the reader filled: support.h says why the plain descriptor forms would write the
 * page upside down and 16 pixels wider.
 *
 * Each operation ends with a report box (module, version, status, time) unless its descriptor
 * carries the NY_QUIET bit; on Linux a box without a message handler goes to standard error. This
 * program captures the boxes instead, with one call: NyPlatformSetMessageHandler. */
#include <stdio.h>

#include "nyvorn/despeckle.h"
#include "nyvorn/line.h"
#include "nyvorn/platform.h"
#include "nyvorn/skew.h"
#include "support.h"

/* Receives every box the modules show: print it as one line, and answer OK. */
static int NY_CALL captureBox(void* context, void* owner, const char* text, const char* title,
                              uint32_t style) {
    int* boxes = (int*)context;
    printf("box %d:", ++*boxes);
    for (const char* c = text; *c; ++c) putchar(*c == '\n' || *c == '\t' ? ' ' : *c);
    putchar('\n');
    (void)owner, (void)title, (void)style;
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s in.bmp out.bmp\n", argv[0]);
        return 2;
    }
    int boxes = 0;
    NyPlatformSetMessageHandler(captureBox, &boxes);

    PageFile page;
    if (failed(argv[1], "Ny1bmp32", readPage(argv[1], &page))) return 1;
    const NyBitmapInfoHeader* header = &page.header.Header;

    DespeckleParams specks;
    NyDspkInit32(&specks, sizeof specks);
    specks.Despeckle = 1; /* the speck filter is off by default */
    /* Marks no larger than 1/100 inch with no other ink near them are specks: periods, dots and
     * strokes stay, where the window filters of SpeckMode also round letters' edges. */
    specks.Components = NY_DSPK_REMOVE_COMPONENTS | NY_DSPK_ALONE;
    specks.SpeckSize = 1; /* in the record's Units, hundredths of an inch by default */
    /* The skew is measured on the page as read, with the accurate method, before the speck filter
     * smooths the letters' edges; the page is straightened by that pair after it. */
    SkewParams skew;
    NySkewInit32(&skew, sizeof skew);
    skew.Method = NY_SKEW_METHOD_PROJECTION;
    skew.Operations = NY_SKEW_DETECT;
    SkewParams straighten = skew;
    /* A rule is longer than an inch and at most a millimetre thick, in this page's pixels: bold
     * type, beams and photos are thicker and stay. The long-line pass alone keeps what crosses. */
    const uint32_t dpi = page.image.XResolution & NY_RESOLUTION_MASK ? page.image.XResolution & NY_RESOLUTION_MASK : 300;
    LineParams lines;
    NyLineInit32(&lines, sizeof lines);
    lines.Passes = 2;
    lines.MinHorizontalLength = lines.MinVerticalLength = dpi;
    lines.MaxThickness = (uint8_t)((dpi * 10 + 127) / 254);

    int status = failed("skew", "NySkew32", NySkewDIB32(&page.image, &skew, header)) ||
                 failed("specks", "NyDspk32", NyDspkDIB32(&page.image, &specks, header));
    if (!status) {
        straighten.Operations = NY_SKEW_STRAIGHTEN;
        straighten.SkewDx = skew.SkewDx, straighten.SkewDy = skew.SkewDy;
    }
    status = status || failed("straighten", "NySkew32", NySkewDIB32(&page.image, &straighten, header)) ||
                 failed("lines", "NyLine32", NyLineDIB32(&page.image, &lines, header)) ||
                 failed(argv[2], "Ny1bmp32", writePage(argv[2], &page));
    if (!status)
        printf("%s: %d x %d pixels, skew %d in %d rows straightened\n", argv[2], (int)header->biWidth,
               (int)(header->biHeight < 0 ? -header->biHeight : header->biHeight), (int)skew.SkewDx,
               (int)skew.SkewDy);
    freePage(&page);
    return status;
}
