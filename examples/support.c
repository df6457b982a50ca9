/* A BMP page in memory for the DIB entry points (see support.h for why), and status lines. */
#include "support.h"

#include <stdio.h>
#include <string.h>

#include "nyvorn/status.h"

uint32_t readPage(const char* file, PageFile* page) {
    BmpReadParams record;
    /* Fields that the reader leaves alone are then zero rather than indeterminate. */
    memset(page, 0, sizeof *page);
    NyBmpReadInit(&record, sizeof record);
    record.FileName = file;
    record.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    return NyBmpReadDIB(&page->image, &record, &page->header);
}

uint32_t writePage(const char* file, const PageFile* page) {
    BmpWriteParams record;
    NyBmpWriteInit(&record, sizeof record);
    record.FileName = file;
    record.Mode = NY_BMP_MODE_QUIET;
    return NyBmpWriteDIB(&page->image, &record, &page->header);
}

/* Releases only the pixel memory: header and resolutions stay readable, and measure_skew works out
   its angle from XResolution and YResolution after this call. */
void freePage(PageFile* page) {
    NyBmpReadFreeMemory(page->image.MemoryHandle, page->image.Pixels);
    page->image.MemoryHandle = NULL;
    page->image.Pixels = NULL;
}

/* Turns every nonzero status into 1, so steps joined with || stop at the first failure and the
   result can serve as main's exit code. */
int failed(const char* what, const char* module, uint32_t status) {
    if (status == 0) return 0;
    fprintf(stderr, "%s: %s status %u (%s)\n", what, module, (unsigned)status, NyStatusText(module, status));
    return 1;
}
