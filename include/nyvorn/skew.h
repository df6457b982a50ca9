/* NySkew32: skew measurement, straightening and registration of 1-bit pages.
 *
 * One call measures how far a page is turned (detection), finds the top-left corner of its
 * content (registration) and straightens it with two shears that also move that corner to a
 * target point. Which steps run is chosen in SkewParams; by default a call measures with the
 * text-line method and straightens.
 *
 * Geometry: row 0 is the top row, x grows to the right, y downwards. The skew (SkewDx, SkewDy) is
 * the direction of the page's vertical lines: going down SkewDy rows, a vertical line moves SkewDx
 * pixels to the right. A page turned clockwise on the screen has a negative SkewDx. The skew is
 * usable when SkewDy > 0 and |SkewDx| <= SkewDy.
 *
 * Ownership: the caller owns the descriptor, the record, the bitmap and the pixels. A call changes
 * the pixels in place (only when straightening) and writes only SkewDx and SkewDy of the record
 * (only when detecting, and only when the call succeeds), and Confidence with the projection
 * method. Every field of the record is read
 * whatever its Length says: always pass the whole record.
 *
 * Statuses are 16-bit values: 0 success, 10 record missing, 20 descriptor missing, 21 width not
 * positive, 22 height (or Rows when Height is 0) not positive, 23 BytesPerRow smaller than a row's
 * pixels need, 24 no pixel address, 25 not 1 bit per pixel, 26 not one plane, 27 a length in unit
 * 1 or 2 with a horizontal resolution of 0, 28 a MemoryHandle block shorter than the rows (Height,
 * or Rows when Height is 0, times BytesPerRow), 32 bitmap or header missing or unreadable, 71 skew not
 * usable for registering or straightening, 73 margin method with a search width under 8 pixels,
 * 74 detection with an unknown method, 92 no memory (bitmap form's pixels, DIB form's row buffer).
 *
 * Largest image: whatever the descriptor or header can describe (width, height and bytes per row
 * below 2^31; a DIB whose row length comes to 2^31 bytes or more gives 32). The call works in
 * place; its working memory is a few arrays of one entry per row, column or strip (with the
 * projection method, counts of the page's ink of up to twice the page's own bytes), taken before any
 * pixel changes, so running out of it gives 92 with the image as it was. The bitmap form copies
 * the bitmap's bits, which must stay below 2^31 bytes (32 otherwise), before it allocates the
 * copy.
 *
 * Examples: examples/measure_skew.cpp measures only; examples/clean_page.c straightens a page
 * read from a BMP file through NySkewDIB32. */
#ifndef NYVORN_SKEW_H
#define NYVORN_SKEW_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* Operations bits; a value of 0 (after masking with 7) means DETECT | STRAIGHTEN. */
#define NY_SKEW_DETECT 0x01u
#define NY_SKEW_STRAIGHTEN 0x02u
#define NY_SKEW_REGISTER 0x04u

/* Method values. NY_SKEW_METHOD_PROJECTION measures the dominant direction of the page's text
 * lines, rules and columns to a few hundredths of a degree over +-15 degrees (in the page's own
 * geometry, so fax pages with unequal resolutions are measured over the same range). It writes a
 * confidence (0 to 1000) into the record with the pair and uses no length in inches: it needs no
 * resolution unless Margin is given in inches or millimetres for registration. A page it cannot
 * measure (almost no ink, or lines beyond the range) gets the level pair and confidence 0. */
#define NY_SKEW_METHOD_LINES 0u
#define NY_SKEW_METHOD_MARGIN 1u
#define NY_SKEW_METHOD_PROJECTION 2u

/* ShearMode values; any other value shears vertically, then horizontally. */
#define NY_SKEW_SHEAR_BOTH 0u
#define NY_SKEW_SHEAR_HORIZONTAL 1u
#define NY_SKEW_SHEAR_VERTICAL 2u

enum {
    StatusSkewNoWidth = 21,
    StatusSkewNoHeight = 22,
    StatusSkewBadStride = 23,
    StatusSkewNoResolution = 27,
    StatusSkewUnusable = 71,
    StatusSkewSearchTooNarrow = 73,
    StatusSkewBadMethod = 74
};

/* The parameter record: 36 bytes on every target. Units: 0 pixels, 1 hundredths of an inch, 2
 * millimetres, any other value pixels; horizontal lengths use the horizontal resolution, vertical
 * ones the vertical resolution. */
typedef struct SkewParams {
    uint32_t Length;      /* 0: bytes NySkewInit32 filled; not consulted by the operation */
    int32_t SkewDx;       /* 4: skew, horizontal part; input without DETECT, output with it */
    int32_t SkewDy;       /* 8: skew, vertical part; input without DETECT, output with it */
    int32_t TargetX;      /* 12: registration: column where the content's left edge lands */
    int32_t TargetY;      /* 16: registration: row where the content's top edge lands */
    uint32_t Margin;      /* 20: border distance skipped by the margin search and registration */
    uint32_t SearchWidth; /* 24: width of the band searched for the left margin */
    uint8_t Operations;   /* 28: NY_SKEW_DETECT | NY_SKEW_STRAIGHTEN | NY_SKEW_REGISTER */
    uint8_t Method;       /* 29: NY_SKEW_METHOD_LINES or NY_SKEW_METHOD_MARGIN */
    uint8_t SearchUnits;  /* 30: unit of Margin and SearchWidth */
    uint8_t Reserved;     /* 31: ignored */
    uint8_t ShearMode;    /* 32: NY_SKEW_SHEAR_* */
    uint8_t Units;        /* 33: unit of SkewDx, SkewDy, TargetX, TargetY */
    uint16_t Confidence;  /* 34: output of NY_SKEW_METHOD_PROJECTION, 0 to 1000; other methods leave it */
} SkewParams;

/* The record holds no address, so both pointer sizes share one layout. */
NY_STATIC_ASSERT(sizeof(SkewParams) == 36, "skew record is 36 bytes");
NY_STATIC_ASSERT(offsetof(SkewParams, SkewDx) == 4, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, SkewDy) == 8, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, TargetX) == 12, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, TargetY) == 16, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, Margin) == 20, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, SearchWidth) == 24, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, Operations) == 28, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, Method) == 29, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, SearchUnits) == 30, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, ShearMode) == 32, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, Units) == 33, "skew record layout");
NY_STATIC_ASSERT(offsetof(SkewParams, Confidence) == 34, "skew record layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(SkewParams) == 36, "skew record is 36 bytes on 32-bit targets");
#else
NY_STATIC_ASSERT(sizeof(SkewParams) == 36, "skew record is 36 bytes on 64-bit targets");
#endif

/* 0x0002000A: version 2.10. */
NY_API uint32_t NY_CALL NySkewGetVersion32(void);

/* Copies min(length, 36) bytes of the default record (Length 36, SearchWidth 400, SearchUnits 1,
 * every other field 0) and stores that count in Length. 10 when record is null. */
NY_API uint16_t NY_CALL NySkewInit32(SkewParams* record, uint32_t length);

/* The operation on the pixels the descriptor names (Pixels, or MemoryHandle locked for the call). */
NY_API uint16_t NY_CALL NySkew32(const ImageDescriptor* descriptor, SkewParams* record);

/* The operation on a device-dependent bitmap; its bits are rewritten only when the call succeeds
 * and straightening was requested. */
NY_API uint16_t NY_CALL NySkewBitmap32(const ImageDescriptor* descriptor, SkewParams* record,
                                       NyBitmapHandle bitmap);

/* The operation on device-independent pixels at descriptor->Pixels (or its MemoryHandle) laid out
 * as `header` (a NyBitmapInfoHeader followed by its colour table) says. Bottom-up pictures are
 * turned top-down for the operation and back afterwards. */
NY_API uint16_t NY_CALL NySkewDIB32(const ImageDescriptor* descriptor, SkewParams* record,
                                    const void* header);

NY_EXTERN_C_END

#endif
