/* Ny1bmp32: BMP files read into memory and images written to BMP files.
 *
 * Ownership: a read hands out a locked movable memory block with the pixels (descriptor fields
 * Pixels and MemoryHandle); the caller owns it and releases it with NyBmpReadFreeMemory. The
 * bitmap made by NyBmpReadBitmap belongs to the caller. A read fills the whole descriptor and, for
 * NyBmpReadDIB, the caller's 1064-byte HeaderBuffer; during a call the record's Mode bits 0x20 and
 * 0x40 are cleared and on return Mode holds the low 8 bits of what the caller put there.
 *
 * Statuses are 32-bit values: 0 success, 10 record missing, 20 descriptor missing, 32 bitmapOut
 * missing or the bitmap could not be made, 33 header buffer missing, 34 FileName null, 40 Mode not
 * 1 or 2, 82 the file could not be opened, 83 the file ends early (header, colour table, pixels,
 * RLE data without its end mark) or a seek failed, 85 not a BMP file, 87 a bit count and
 * compression that cannot be read, sizes that cannot be an image (row or block beyond 2^31 - 1
 * bytes, a width or height of -2^31) or an RLE run outside the image, 92 no memory for the pixels. */
#ifndef NYVORN_BMP_H
#define NYVORN_BMP_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

#define NY_BMP_READ_ALL 1u
#define NY_BMP_READ_HEADER_ONLY 2u
#define NY_BMP_MODE_QUIET 0x40u    /* no report box */
#define NY_BMP_MODE_RESERVED 0x20u /* cleared for the duration of a call */

enum {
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
 * NY_BMP_MAX_IMAGE_BYTES bytes (256 MiB; for example 32 767 x 32 767 pixels at 1 bit, 16 384 x 16 384
 * at 8 bits, 9 456 x 9 456 at 24 bits). An RLE-compressed picture must moreover not decode to more
 * than NY_BMP_MAX_RLE_RATIO bytes for each byte of the file from the pixel offset on (blank rows
 * cost an RLE stream two bytes each, so real files stay far below it). A larger picture gives
 * StatusBmpTooLarge (86), in both modes, before any pixel memory is taken. */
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

NY_EXTERN_C_END

#endif
