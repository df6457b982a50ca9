/* Nyvorn image modules: what every module shares.
 *
 * Ownership: the caller owns every record, descriptor, bitmap and pixel buffer it passes; a module
 * never keeps an address after it returns. Modules change the caller's pixels in place and write the
 * caller's records only where a module's header says so.
 *
 * Layout: every record is a plain little-endian struct. On 32-bit targets each record has exactly
 * the documented size and offsets (the image descriptor is 48 bytes, `Pixels` at 20, `MemoryHandle`
 * at 40, `LsbFirst` at 44). On 64-bit targets address and handle fields are 8 bytes with natural
 * alignment; nothing else changes. The layouts are checked at compile time below.
 *
 * Examples: examples/ (installed in share/doc/Nyvorn/examples) holds short C and C++ programs
 * for the common tasks. Report boxes: every operation ends with one (module, version, status, time)
 * unless the descriptor's XResolution carries NY_QUIET (a BMP read: NY_BMP_MODE_QUIET in its
 * record's Mode); a Linux host silences or captures all of them with one call, NyPlatformSetMessageHandler (platform.h; examples/clean_page.c captures them,
 * examples/measure_skew.cpp silences them). NyStatusText (status.h) says what a status means. */
#ifndef NYVORN_COMMON_H
#define NYVORN_COMMON_H

#include <stddef.h>
#include <stdint.h>

/* Calling convention of every export: the standard Windows convention on 32-bit Windows. */
#if defined(_WIN32)
#define NY_CALL __stdcall
#else
#define NY_CALL
#endif

/* Visibility of an export. On Windows the names come from each module's .def file. */
#if defined(_WIN32)
#define NY_API
#elif defined(__GNUC__)
#define NY_API __attribute__((visibility("default")))
#else
#define NY_API
#endif

#ifdef __cplusplus
#define NY_EXTERN_C_BEGIN extern "C" {
#define NY_EXTERN_C_END }
#else
#define NY_EXTERN_C_BEGIN
#define NY_EXTERN_C_END
#endif

#if defined(__cplusplus)
#define NY_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define NY_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

NY_EXTERN_C_BEGIN

/* Handle of a movable memory block (a global memory block on Windows). */
typedef void* NyMemoryHandle;
/* Handle of a device-dependent bitmap. */
typedef void* NyBitmapHandle;

/* Bit 30 of XResolution: no report box at the end of the call. Bit 29 is reserved. Both are
 * cleared in the copy of the descriptor that an operation sees. */
#define NY_QUIET 0x40000000u
#define NY_RESOLUTION_MASK 0x9FFFFFFFu

/* An image in memory. The first fields have the layout of the platform's bitmap description
 * record, so that describing a device-dependent bitmap fills them directly. Pixels are packed
 * eight to a byte for 1-bit images; row r starts r * BytesPerRow bytes after Pixels, in whatever
 * order the memory holds the rows. */
typedef struct ImageDescriptor {
    uint32_t Type;               /* 0 */
    int32_t Width;               /* pixels per row */
    int32_t Height;              /* number of rows */
    int32_t BytesPerRow;         /* distance from the start of one row to the next */
    uint16_t Planes;             /* must be 1 */
    uint16_t BitsPerPixel;       /* 1 for the image operations */
    void* Pixels;                /* first byte of the first row; may be null when MemoryHandle is set */
    uint32_t Rows;               /* row count; the bitmap and DIB forms set it to Height */
    uint32_t XResolution;        /* dots per inch in bits 0-28 and 31; bit 30 is NY_QUIET */
    uint32_t YResolution;        /* dots per inch; 0 means the same as XResolution */
    uint32_t Size;               /* sizeof(ImageDescriptor): 48 on 32-bit targets, 64 on 64-bit ones */
    NyMemoryHandle MemoryHandle; /* movable block holding the pixels, used when Pixels is null */
    uint8_t LsbFirst;            /* 0: the leftmost pixel of a byte is its most significant bit */
    uint8_t PaperIsOne;          /* nonzero: a set bit is paper (white); 0: a set bit is ink */
    uint8_t Reserved[2];
} ImageDescriptor;

/* The information header of a device-independent bitmap (40 bytes on every target). */
typedef struct NyBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; /* negative: the first row is the top row */
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} NyBitmapInfoHeader;

/* One colour-table entry: blue, green, red, reserved. */
typedef struct NyRgbQuad {
    uint8_t Blue, Green, Red, Reserved;
} NyRgbQuad;

/* A device-independent bitmap header with room for 256 colour-table entries (or three masks). */
typedef struct HeaderBuffer {
    NyBitmapInfoHeader Header;
    NyRgbQuad ColourTable[256];
} HeaderBuffer;

/* Status codes produced by the frame that every module shares. Each module adds its own. */
enum {
    StatusOk = 0,
    StatusNoParameters = 10, /* the parameter record (or the record to fill) is missing */
    StatusNoImage = 20,      /* the image descriptor is missing */
    StatusLockFailed = 24,   /* Pixels was null and MemoryHandle could not be locked */
    StatusNotOneBit = 25,    /* bits per pixel is not 1 */
    StatusNotOnePlane = 26,  /* planes is not 1 */
    StatusBlockTooSmall = 28, /* the MemoryHandle's block holds fewer than the rows the call works on
                                 (Height x BytesPerRow): refused before any pixel is read */
    StatusNoBitmap = 32,     /* bitmap not describable or readable; DIB form: header missing */
    StatusNoMemory = 92,     /* memory could not be allocated */
    StatusInternalError = 99 /* an unexpected failure inside the module; nothing was changed */
};

/* Record layouts, checked for the target being compiled. */
NY_STATIC_ASSERT(sizeof(NyBitmapInfoHeader) == 40, "info header is 40 bytes");
NY_STATIC_ASSERT(sizeof(HeaderBuffer) == 1064, "header buffer is 1064 bytes");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Width) == 4, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Planes) == 16, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, BitsPerPixel) == 18, "descriptor layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(ImageDescriptor) == 48, "descriptor is 48 bytes");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Pixels) == 20, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Rows) == 24, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, XResolution) == 28, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, YResolution) == 32, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Size) == 36, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, MemoryHandle) == 40, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, LsbFirst) == 44, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, PaperIsOne) == 45, "descriptor layout");
#else
NY_STATIC_ASSERT(sizeof(ImageDescriptor) == 64, "descriptor is 64 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Pixels) == 24, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Rows) == 32, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, XResolution) == 36, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, YResolution) == 40, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, Size) == 44, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, MemoryHandle) == 48, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, LsbFirst) == 56, "descriptor layout");
NY_STATIC_ASSERT(offsetof(ImageDescriptor, PaperIsOne) == 57, "descriptor layout");
#endif

NY_EXTERN_C_END

#endif
