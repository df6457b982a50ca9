/* read_symbols: every Code One symbol in a picture, with its place and its text.
 *
 *     read_symbols marked.bmp
 *
 * Ny132 reads BMP, TIFF and PNG files into a device-independent bitmap and its header, and Ny7r32
 * finds and decodes the symbols in it, wherever they are and however they are turned. Positions
 * are pixels from the top left corner of the picture as seen. Both libraries show no report box.
 * The symbols come back in one memory block that the caller releases. */
#include <stdio.h>
#include <string.h>

#include "nyvorn/image_reader.h"
#include "nyvorn/symbol_reader.h"
#include "support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s picture\n", argv[0]);
        return 2;
    }
    ImageDescriptor image;
    HeaderBuffer header;
    ImageReadParams read;
    memset(&read, 0, sizeof read);
    read.FileName = argv[1];
    read.Mode = NY_IMAGE_READ_ALL;
    read.Length = sizeof read;
    if (failed(argv[1], "Ny132", Ny1ReadDIB(&image, &read, &header))) return 1;

    SymbolReadParams symbols;
    memset(&symbols, 0, sizeof symbols);
    symbols.Length = sizeof symbols; /* every field, the results included */
    const uint32_t status = Ny7ReadDIB(&image, &symbols, &header);
    Ny1ReadFreeMemory(image.MemoryHandle, &image.Pixels);
    if (failed(argv[1], "Ny7r32", status)) return 1;

    printf("%s: %u symbol(s)\n", argv[1], (unsigned)symbols.SymbolCount);
    const unsigned char* entry = (const unsigned char*)symbols.Results;
    for (uint32_t i = 0; i < symbols.SymbolCount; ++i) {
        const SymbolResult* symbol = (const SymbolResult*)entry;
        /* The data follow the 40-byte entry header, with a zero byte after them. */
        printf("  version %c at %d, %d, turned %u degrees: \"%s\"\n", (char)('A' + symbol->Version - 3),
               (int)symbol->CentreX, (int)symbol->CentreY, (unsigned)symbol->Rotation,
               (const char*)(symbol + 1));
        entry += symbol->EntrySize;
    }
    Ny7ReadFreeMemory(&symbols.ResultsHandle, &symbols.Results);
    return 0;
}
