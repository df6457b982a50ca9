/* Ny5w32: bytes encoded as a Code One symbol (versions A to H) and painted into an image of 1, 4,
 * 8, 16, 24 or 32 bits per pixel.
 *
 * Ownership: the caller owns the record, the descriptor, the image and the data; a call paints
 * the caller's pixels in place, locks DataHandle (and the image's MemoryHandle) only for the call,
 * and writes the record only in NyCodeOneWriteGetSize (AreaWidth and AreaHeight).
 *
 * Statuses are 32-bit values: 0 success, 10 record missing, 20 descriptor missing, 21 width 0,
 * 22 height 0, 23 bytes per row 0, 24 no data (or DataHandle not lockable), 25 unsupported bits
 * per pixel (also a compressed DIB), 26 planes not 1, 27 units 1 or 2 with a horizontal resolution
 * of 0, 28 a MemoryHandle block shorter than the rows (Height, or Rows when Height is 0, times
 * BytesPerRow; or a negative BytesPerRow, whose rows would lie before the block), 32 bitmap not
 * readable or DIB header missing or of another size than 40 or 12, 41 invalid Version, 44 AreaLeft
 * outside the image or the symbol wider than the area, 45 the same for AreaTop and the height,
 * 47 the data do not fit, 48 DataHandle's block holds fewer than DataLength bytes (or, with
 * DataLength 0, no zero byte), 53 invalid Append, 92 image pixels missing or not lockable (or no
 * memory). A row of fewer bytes than Width needs is painted only as far as BytesPerRow reaches.
 *
 * Largest image: whatever the descriptor or header can describe (width, height and bytes per row
 * below 2^31; a DIB whose row length comes to 2^31 bytes or more gives 32). The writer paints in
 * place and takes memory only for the symbol (at most a version H symbol's codewords), never in
 * proportion to the image; the bitmap form copies the bitmap's bits, which must stay below 2^31
 * bytes (32 otherwise), before it allocates the copy.
 *
 * Example: examples/write_symbol.c paints a symbol into a page read from a BMP file through
 * NyCodeOneWriteDIB. */
#ifndef NYVORN_CODEONE_H
#define NYVORN_CODEONE_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* Flags */
#define NY_C1_STRUCTURED_APPEND 0x002u /* the codewords begin with the structured-append header */
#define NY_C1_HEADER234 0x004u         /* the header ends with codeword 234 */
#define NY_C1_ALIGN_RIGHT 0x010u       /* against the right edge of the area */
#define NY_C1_ALIGN_HCENTER 0x020u     /* centred horizontally (unless ALIGN_RIGHT) */
#define NY_C1_ALIGN_BOTTOM 0x040u      /* against the bottom edge of the area */
#define NY_C1_ALIGN_VCENTER 0x080u     /* centred vertically (unless ALIGN_BOTTOM) */
#define NY_C1_BYTE_ONLY 0x100u         /* the whole message as one byte run */
#define NY_C1_USE_COLORS 0x200u        /* BarColor and SpaceColor from the record */
#define NY_C1_NO_BACKGROUND 0x400u     /* only dark modules painted (more than 1 bit per pixel) */

/* Units of the area fields */
#define NY_C1_UNITS_PIXELS 0u
#define NY_C1_UNITS_HUNDREDTHS_INCH 1u
#define NY_C1_UNITS_MILLIMETRES 2u

/* Version codes: 0 automatic (the smallest that holds the data), 3 to 10 for A to H */
#define NY_C1_VERSION_AUTO 0u
#define NY_C1_VERSION_A 3u
#define NY_C1_VERSION_H 10u

enum {
    StatusC1WidthZero = 21,
    StatusC1HeightZero = 22,
    StatusC1BytesPerRowZero = 23,
    StatusC1NoData = 24,
    StatusC1UnsupportedDepth = 25,
    StatusC1NoResolution = 27,
    StatusC1BadVersion = 41,
    StatusC1TooWide = 44,
    StatusC1TooTall = 45,
    StatusC1DataTooLong = 47,
    StatusC1DataBlockTooSmall = 48,
    StatusC1BadAppend = 53
};

/* The writer's record: 64 bytes on 32-bit targets, 80 on 64-bit ones (Data and DataHandle widen
 * to 8 bytes). The colours and NoBackground are read only when Length covers BarColor
 * (Length > 56 on 32-bit targets, > 68 on 64-bit ones). */
typedef struct CodeOneWriteParams {
    uint32_t Length;  /* bytes of the record the caller supplies */
    uint32_t Units;   /* of the four area fields: NY_C1_UNITS_*; other values are pixels */
    int32_t AreaLeft; /* placement area; row 0 is the top row in every entry form */
    int32_t AreaTop;
    int32_t AreaWidth;         /* 0: to the right edge; NyCodeOneWriteGetSize writes the symbol width */
    int32_t AreaHeight;        /* 0: to the bottom edge; NyCodeOneWriteGetSize writes the symbol height */
    uint32_t Flags;            /* NY_C1_* */
    const void* Data;          /* bytes to encode */
    NyMemoryHandle DataHandle; /* used when Data is null; locked for the call */
    uint32_t ModuleSize;       /* side of a module in thousandths of an inch; below 5 pixels means 5 */
    uint32_t Reserved;
    uint32_t DataLength; /* bytes to encode; 0 means up to the first zero byte */
    uint32_t Version;    /* NY_C1_VERSION_AUTO or 3 to 10 */
    uint32_t Append;     /* with STRUCTURED_APPEND: bits 8-15 count (1-128), bits 0-7 position */
    uint32_t BarColor;   /* dark modules, 0x00BBGGRR (with USE_COLORS) */
    uint32_t SpaceColor; /* light modules and quiet zone, 0x00BBGGRR (with USE_COLORS) */
} CodeOneWriteParams;

NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Units) == 4, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, AreaLeft) == 8, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, AreaTop) == 12, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, AreaWidth) == 16, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, AreaHeight) == 20, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Flags) == 24, "record layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(CodeOneWriteParams) == 64, "record is 64 bytes");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Data) == 28, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, DataHandle) == 32, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, ModuleSize) == 36, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Reserved) == 40, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, DataLength) == 44, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Version) == 48, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Append) == 52, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, BarColor) == 56, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, SpaceColor) == 60, "record layout");
#else
NY_STATIC_ASSERT(sizeof(CodeOneWriteParams) == 80, "record is 80 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Data) == 32, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, DataHandle) == 40, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, ModuleSize) == 48, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Reserved) == 52, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, DataLength) == 56, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Version) == 60, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, Append) == 64, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, BarColor) == 68, "record layout");
NY_STATIC_ASSERT(offsetof(CodeOneWriteParams, SpaceColor) == 72, "record layout");
#endif

/* 0x0002001B: version 2.27. */
NY_API uint32_t NY_CALL NyCodeOneWriteGetVersion(void);
/* Copies min(length, sizeof(CodeOneWriteParams)) bytes of the default record (Length the full
 * size, SpaceColor 0xFFFFFFFF, everything else 0) and stores that count in Length. */
NY_API uint32_t NY_CALL NyCodeOneWriteInit(CodeOneWriteParams* record, uint32_t length);
/* Paints into the pixels that the descriptor names. */
NY_API uint32_t NY_CALL NyCodeOneWrite(const ImageDescriptor* descriptor, CodeOneWriteParams* record);
/* Paints into a device-dependent bitmap; the descriptor supplies only the resolutions. */
NY_API uint32_t NY_CALL NyCodeOneWriteBitmap(const ImageDescriptor* descriptor, CodeOneWriteParams* record,
                                             NyBitmapHandle bitmap);
/* Paints into a device-independent bitmap: header points at a 40-byte info header or a 12-byte core
 * header followed by its colour table (or, for 16 and 32 bits with bit fields, the three masks);
 * the pixels are the descriptor's Pixels or MemoryHandle, its LsbFirst and resolutions apply. */
NY_API uint32_t NY_CALL NyCodeOneWriteDIB(const ImageDescriptor* descriptor, CodeOneWriteParams* record,
                                          const void* header);
/* Writes the size of the symbol, quiet zone included, into AreaWidth and AreaHeight in the record's
 * Units (rounded up, so that the answer always holds the symbol); paints nothing, shows no box.
 * Only the descriptor's resolutions are read. */
NY_API uint32_t NY_CALL NyCodeOneWriteGetSize(const ImageDescriptor* descriptor, CodeOneWriteParams* record);

NY_EXTERN_C_END

#endif
