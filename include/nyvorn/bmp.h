/* Ny1bmp32: BMP files read into memory and images written to BMP files.
 *
 * Ownership: a read hands out a locked movable memory block with the pixels (descriptor fields
 * Pixels and MemoryHandle); the caller owns it and releases it with NyBmpReadFreeMemory. The
 * bitmap made by NyBmpReadBitmap belongs to the caller. A read fills the whole descriptor and, for
 * NyBmpReadDIB, the caller's 1064-byte HeaderBuffer. A write reads the caller's descriptor, header
 * and pixels and changes none of them; it creates (or truncates) the named file and leaves a partly
 * written file in place when a write fails. During every call the record's Mode bits 0x20 and 0x40
 * are cleared and on return Mode holds the low 8 bits of what the caller put there.
 *
 * Statuses are 32-bit values: 0 success, 10 record missing, 20 descriptor missing, 21 Width, 22
 * Height, 23 BytesPerRow not positive or too large for a BMP file, 24 neither Pixels nor a
 * MemoryHandle that can be locked, 25 a bit count (or compression) the writer does not handle, 26
 * Planes not 1, 28 (writing) a MemoryHandle block shorter than Height x BytesPerRow (no file is
 * made), 32 bitmapOut missing or the bitmap could not be made, read or described, 33 header
 * (buffer) missing, 34 FileName null, 40 Mode not 1 or 2 (reading) or not 0 (writing), 82 the file
 * could not be opened or created, 83 the file ends early (header, colour table, pixels, RLE data
 * without its end mark) or a seek failed, 84 a write to the file did not complete, 85 not a BMP
 * file, 87 a bit count and compression that cannot be read, sizes that cannot be an image (row or
 * block beyond 2^31 - 1 bytes, a width or height of -2^31), RLE data for a top-down picture or an
 * RLE run outside the image, 92 no memory for the pixels.
 *
 * Example: examples/support.c reads and writes pages with NyBmpReadDIB and NyBmpWriteDIB and
 * passes the header to every module's DIB form, so a page stays upright and keeps its width.
 * NyBmpRead hands out the rows in file order (most files store the bottom row first) and NyBmpWrite
 * takes row 0 as the top row and the padded row length (BytesPerRow rounded up to 4 bytes, times 8)
 * as the width: a page read with the one and written with the other comes out upside down and, unless
 * its width is a multiple of 32, wider. */
#ifndef NYVORN_BMP_H
#define NYVORN_BMP_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

#define NY_BMP_READ_ALL 1u
#define NY_BMP_READ_HEADER_ONLY 2u
#define NY_BMP_MODE_QUIET 0x40u    /* no report box */
#define NY_BMP_MODE_RESERVED 0x20u /* cleared for the duration of a call */

enum {
    StatusBmpBadWidth = 21,
    StatusBmpBadHeight = 22,
    StatusBmpBadBytesPerRow = 23,
    StatusBmpNoHeaderBuffer = 33,
    StatusBmpNoFileName = 34,
    StatusBmpBadMode = 40,
    StatusBmpCannotOpen = 82,
    StatusBmpShortRead = 83,
    StatusBmpWriteFailed = 84,
    StatusBmpNotBmp = 85,
    StatusBmpTooLarge = 86,
    StatusBmpUnsupported = 87
};

/* Largest picture a read accepts: a pixel block (height x RowSize) of at most
 * NY_BMP_MAX_IMAGE_BYTES bytes (256 MiB; for example 32 767 x 32 767 pixels at 1 bit, 16 384 x
 * 16 384 at 8 bits, 9 456 x 9 456 at 24 bits). An RLE-compressed picture must moreover not decode
 * to more than NY_BMP_MAX_RLE_RATIO bytes for each byte of the file from the pixel offset on (that
 * many bytes when the file ends there); blank rows cost an RLE stream two bytes each, so real files
 * stay far below it. A larger picture gives StatusBmpTooLarge (86), in both modes, before any pixel
 * memory is taken. */
#define NY_BMP_MAX_IMAGE_BYTES 0x10000000u
#define NY_BMP_MAX_RLE_RATIO 4096u

/* The reader's record. Its length word is at the end (offset 12 on 32-bit targets). */
typedef struct BmpReadParams {
    const char* FileName; /* NUL-terminated name of the file to read */
    uint32_t Mode;        /* NY_BMP_READ_ALL or NY_BMP_READ_HEADER_ONLY, plus NY_BMP_MODE_QUIET */
    uint32_t Reserved;
    uint32_t Length; /* bytes that NyBmpReadInit filled */
} BmpReadParams;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(BmpReadParams) == 16, "read record is 16 bytes");
NY_STATIC_ASSERT(offsetof(BmpReadParams, Mode) == 4, "read record layout");
NY_STATIC_ASSERT(offsetof(BmpReadParams, Length) == 12, "read record layout");
#else
NY_STATIC_ASSERT(sizeof(BmpReadParams) == 24, "read record is 24 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(BmpReadParams, Mode) == 8, "read record layout");
NY_STATIC_ASSERT(offsetof(BmpReadParams, Length) == 16, "read record layout");
#endif

/* The writer's record, laid out as the reader's. */
typedef struct BmpWriteParams {
    const char* FileName; /* NUL-terminated name of the file to create */
    uint32_t Mode;        /* 0, plus NY_BMP_MODE_QUIET */
    uint32_t Reserved;
    uint32_t Length; /* bytes that NyBmpWriteInit filled */
} BmpWriteParams;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(BmpWriteParams) == 16, "write record is 16 bytes");
NY_STATIC_ASSERT(offsetof(BmpWriteParams, Mode) == 4, "write record layout");
NY_STATIC_ASSERT(offsetof(BmpWriteParams, Length) == 12, "write record layout");
#else
NY_STATIC_ASSERT(sizeof(BmpWriteParams) == 24, "write record is 24 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(BmpWriteParams, Mode) == 8, "write record layout");
NY_STATIC_ASSERT(offsetof(BmpWriteParams, Length) == 16, "write record layout");
#endif

/* 0x00010014: version 1.20. */
NY_API uint32_t NY_CALL NyBmpGetVersion(void);
/* Copies min(length, sizeof(BmpReadParams)) bytes of {null, 1, 0, sizeof} and stores that count
 * in Length. */
NY_API uint32_t NY_CALL NyBmpReadInit(BmpReadParams* record, uint32_t length);
/* Reads the file into a new pixel block described by the descriptor; rows stay in file order
 * (for a positive height the first row in memory is the bottom row of the picture). */
NY_API uint32_t NY_CALL NyBmpRead(ImageDescriptor* descriptor, BmpReadParams* record);
/* Reads as NyBmpRead and makes a device-dependent bitmap of the picture; the pixel block is
 * released before return. With NY_BMP_READ_HEADER_ONLY no bitmap is made and null is stored. */
NY_API uint32_t NY_CALL NyBmpReadBitmap(ImageDescriptor* descriptor, BmpReadParams* record,
                                        NyBitmapHandle* bitmapOut);
/* Reads as NyBmpRead and fills the caller's header buffer with the 40-byte header (a 12-byte header
 * converted) and the colour table or masks behind it; the header keeps the sign of the height. */
NY_API uint32_t NY_CALL NyBmpReadDIB(ImageDescriptor* descriptor, BmpReadParams* record,
                                     HeaderBuffer* header);
/* Releases a block handed out by a read: the handle is looked up from the address when null;
 * the block is unlocked once when the address is given, then freed. */
NY_API void NY_CALL NyBmpReadFreeMemory(NyMemoryHandle handle, void* pixels);

/* Copies min(length, sizeof(BmpWriteParams)) bytes of {null, 0, 0, sizeof} and stores that count
 * in Length. */
NY_API uint32_t NY_CALL NyBmpWriteInit(BmpWriteParams* record, uint32_t length);
/* Writes a 1-bit image as an uncompressed BMP file. Row 0 of the descriptor is the top row of the
 * picture, and the file's width is the row length in pixels (BytesPerRow rounded up to a multiple of
 * 4, times 8): the bits beyond Width and the completion bytes are written as paper. The colour table
 * follows PaperIsOne (a set bit is white when it is nonzero); an LsbFirst image is written with the
 * bits of each byte reversed, as a BMP file holds the leftmost pixel in the most significant bit. */
NY_API uint32_t NY_CALL NyBmpWrite(const ImageDescriptor* descriptor, BmpWriteParams* record);
/* Writes a device-dependent bitmap in the format the display reports for it; the descriptor supplies
 * only the flags of XResolution. */
NY_API uint32_t NY_CALL NyBmpWriteBitmap(const ImageDescriptor* descriptor, BmpWriteParams* record,
                                         NyBitmapHandle bitmap);
/* Writes the pixels that the descriptor names (Pixels, or MemoryHandle when Pixels is null) in the
 * format of `header`: a 40-byte information header (108- and 124-byte ones are read as 40 bytes with
 * the colour table behind the whole header) or a 12-byte core header, each followed by its colour
 * table (biClrUsed entries when that is nonzero and not above 2^bits) or, for 16 and 32 bits with
 * BI_BITFIELDS, by its three masks. Rows are RowSize bytes, ((bits * width + 31) / 32) * 4, in the
 * order the header's height says; the file is always bottom row first and uncompressed, with the
 * masks of 16- and 32-bit pictures (the 5-5-5 or 8-8-8 default ones when the header says BI_RGB). */
NY_API uint32_t NY_CALL NyBmpWriteDIB(const ImageDescriptor* descriptor, BmpWriteParams* record,
                                      const void* header);

NY_EXTERN_C_END

#endif
