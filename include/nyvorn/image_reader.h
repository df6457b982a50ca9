/* Ny132: the generic image reader that Kelvaro loads by name.
 *
 * Ny1ReadDIB reads a picture file into an image descriptor, a locked block with its pixels and
 * the caller's 1064-byte HeaderBuffer (the 40-byte header of a device-independent bitmap and its
 * colour table), as NyBmpReadDIB does. The kind of file is found from its first bytes:
 * - BMP: every kind that Ny1bmp32 reads, through the same code and with the same result; the
 *   rows stay in file order and the header keeps the sign of the height;
 * - TIFF (uncompressed, CCITT group 3 and 4, LZW, PackBits, Deflate, JPEG, ...) and PNG, in the
 *   Linux build only: the first image of the file, rows top row first (the header's height is
 *   negative). Bilevel pictures come out at 1 bit per pixel with the colour table
 *   {black, white}, so that a set bit is white; palette pictures at 1 bit (two entries) or 8
 *   bits with their palette; grey pictures at 8 bits with a grey ramp (1-bit grey as bilevel);
 *   everything else at 24 bits (blue, green, red), with transparency composited over white. The
 *   resolution comes from the file (TIFF XResolution/YResolution, PNG pHYs), 0 when it has none.
 *   Both go through the decoders of the nyvorn tool, as JPEG and PNM do: a picture that libtiff
 *   or libpng reports damaged (an error, a warning of lost or guessed data) gives 83;
 * - JPEG (Linux build only) and PNM (PBM, PGM, PPM), through the decoders of the nyvorn tool:
 *   rows top row first; PBM at 1 bit with the colour table {white, black}, so that a set bit is
 *   black; grey at 8 bits with a grey ramp; colour at 24 bits. The resolution comes from the JFIF
 *   density (PNM has none). A picture that declares more than 600 million pixels, or more pixels
 *   than the file holds (raw PNM), is refused before the pixel memory is taken.
 *
 * The descriptor is filled as a BMP read fills it: Type 0, Width, Height (both positive),
 * BytesPerRow the row size of the bitmap (padded to 4 bytes), Planes 1, BitsPerPixel, Pixels and
 * MemoryHandle the locked block, Rows = Height, the resolutions in dots per inch, Size, LsbFirst
 * 0, and PaperIsOne 0 for a 1-bit picture whose colour table puts white at 0 or black at 1, else 1.
 *
 * Ownership: Ny1ReadDIB hands out a locked movable memory block with the pixels (descriptor fields
 * Pixels and MemoryHandle); the caller releases it with Ny1ReadFreeMemory, passing the handle and
 * the address of its Pixels field, which is cleared. The reader shows no report box.
 *
 * Statuses (32-bit): 0 success; 10 record missing; 20 descriptor missing; 33 header buffer missing;
 * 34 FileName null; 40 Mode not 1 or 2 (after removing bits 0x20 and 0x40); 82 the file could not
 * be opened (or is no regular file: a FIFO or a device is refused without waiting on it); 83 the
 * file ends early or its data are damaged; 85 neither a BMP, a TIFF, a PNG, a JPEG nor a PNM file; 87 a kind of picture that cannot be read (a BMP kind that Ny1bmp32 refuses, a
 * TIFF, PNG or JPEG file in a build without them, sizes beyond 2^31 - 1 bytes); 86 a picture beyond the largest (below);
 * 92 no memory for the pixels. After a
 * failure the descriptor holds no memory.
 *
 * Example: examples/read_symbols.c reads a picture with Ny1ReadDIB and hands it to the symbol
 * reader. */
#ifndef NYVORN_IMAGE_READER_H
#define NYVORN_IMAGE_READER_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

#define NY_IMAGE_READ_ALL 1u         /* header and pixels */
#define NY_IMAGE_READ_HEADER_ONLY 2u /* header and descriptor, no pixel block */

enum {
    StatusImageNoHeaderBuffer = 33,
    StatusImageNoFileName = 34,
    StatusImageBadMode = 40,
    StatusImageCannotOpen = 82,
    StatusImageDamaged = 83,
    StatusImageUnknownFormat = 85,
    StatusImageTooLarge = 86,
    StatusImageUnsupported = 87
};

/* Largest picture: a pixel block of at most NY_IMAGE_MAX_BYTES bytes (256 MiB, the BMP reader's
 * NY_BMP_MAX_IMAGE_BYTES; for BMP files its RLE rule applies as well). A larger one gives
 * StatusImageTooLarge (86) before any pixel memory is taken. */
#define NY_IMAGE_MAX_BYTES 0x10000000u

/* The read record: the same leading layout as BmpReadParams (32 bytes on 32-bit targets). Only
 * FileName and Mode are read. */
typedef struct ImageReadParams {
    const char* FileName; /* NUL-terminated file name */
    uint32_t Mode;        /* NY_IMAGE_READ_ALL or NY_IMAGE_READ_HEADER_ONLY; bits 0x20 and 0x40 are ignored */
    uint32_t Reserved;
    uint32_t Length; /* sizeof(ImageReadParams); not read */
    uint32_t Reserved2[4];
} ImageReadParams;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(ImageReadParams) == 32, "image read record is 32 bytes");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Mode) == 4, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Reserved) == 8, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Length) == 12, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Reserved2) == 16, "image read record layout");
#else
NY_STATIC_ASSERT(sizeof(ImageReadParams) == 40, "image read record is 40 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Mode) == 8, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Reserved) == 12, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Length) == 16, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Reserved2) == 20, "image read record layout");
#endif

typedef uint32_t(NY_CALL* Ny1ReadDIBFunction)(ImageDescriptor* descriptor, ImageReadParams* record,
                                              HeaderBuffer* header);
typedef void(NY_CALL* Ny1ReadFreeMemoryFunction)(NyMemoryHandle handle, void** pixels);

/* Reads record->FileName. The descriptor and all 1064 bytes of the header buffer are cleared
 * first (once both are present). */
NY_API uint32_t NY_CALL Ny1ReadDIB(ImageDescriptor* descriptor, ImageReadParams* record,
                                   HeaderBuffer* header);
/* Releases the block of a read: a null handle is looked up from *pixels; the block is unlocked
 * once when *pixels is set, then freed, and *pixels is cleared. Null arguments do nothing. */
NY_API void NY_CALL Ny1ReadFreeMemory(NyMemoryHandle handle, void** pixels);

NY_EXTERN_C_END

#endif
