/* What the examples share: a BMP page held in memory in the form that the modules' DIB entry
 * points take, and a line that explains a status.
 *
 * Why the DIB forms: a BMP file usually stores its bottom row first, and every row padded to a
 * multiple of 4 bytes. The plain descriptor form of the reader (NyBmpRead) hands out the rows in
 * file order with BytesPerRow the padded length, and the plain writer (NyBmpWrite) takes row 0 as
 * the top row and the padded length as the width. A page read and written that way comes out
 * upside down and wider (a 2480-pixel row is 312 bytes: 2496 pixels). NyBmpReadDIB also fills a
 * HeaderBuffer with the file's own header: its width, the sign of its height (the row order) and
 * its colours. Every module's DIB form (NySkewDIB32, NyDspkDIB32, NyLineDIB32, NyCodeOneWriteDIB,
 * NyStampDIB32) reads the picture through that header, and NyBmpWriteDIB writes it back with
 * the same width, row order and colours. */
#ifndef NYVORN_EXAMPLES_SUPPORT_H
#define NYVORN_EXAMPLES_SUPPORT_H

#include "nyvorn/bmp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PageFile {
    ImageDescriptor image; /* Pixels and MemoryHandle: the pixel block the reader handed out */
    HeaderBuffer header;   /* the file's header and colour table */
} PageFile;

/* Reads a BMP file without a report box; 0 or the reader's status. */
uint32_t readPage(const char* file, PageFile* page);
/* Writes the page as it was read: same width, row order, depth and colours. */
uint32_t writePage(const char* file, const PageFile* page);
/* Releases the pixel block of a successful read. */
void freePage(PageFile* page);

/* Prints "<what>: <module> status <n> (<meaning>)" to standard error when status is not 0 and
 * returns whether it was. */
int failed(const char* what, const char* module, uint32_t status);

#ifdef __cplusplus
}
#endif

#endif
