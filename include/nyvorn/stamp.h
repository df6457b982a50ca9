/* NyStmp32: one line of text (a text, an eight-digit counter, or both) stamped into an image in a
 * chosen font, size, style and colour, or only measured.
 *
 * Ownership: the caller owns the descriptor, the record, the image and the bitmap. The module
 * changes the image's pixels inside the text box only, and writes the record's TextLeft and
 * TextTop (with StampAtOrigin) and TextWidth and TextHeight (with StampMeasure), converted into the
 * record's Units, and only those of them that lie inside Length. Every field is read as its default
 * when Length does not cover it.
 *
 * Entry forms: NyStamp32 takes 1-bit images only; NyStampBitmap32 draws into a device-dependent
 * bitmap of any depth (its descriptor supplies only the resolutions and the Quiet bit);
 * NyStampDIB32 takes a packed device-independent header with its colour table (or, for 16 and 32
 * bits with BI_BITFIELDS, its three masks) 40 bytes after the header's start, and writes depths 1,
 * 4, 8, 16, 24 and 32 (any other depth: nothing drawn, status 0). A DIB's colour table has biClrUsed
 * entries when that is nonzero and not above 2^bits, else 2^bits. Colours are 0x00BBGGRR; 16-bit
 * pixels are 5-5-5 (or the header's masks), 24- and 32-bit pixels blue, green, red (and 0).
 *
 * The system font, used when FontSize is 0, is a 16-pixel cell (scaled by the vertical resolution
 * div 100 when that is nonzero). Faces resolve through the platform: on Linux "Arial" is an installed
 * metric-compatible face such as Liberation Sans.
 *
 * Statuses are 16-bit values: 0 success (also when nothing is drawn), 10 record missing, 20
 * descriptor missing, 21 image width not positive, 22 image height not positive (Height, or Rows
 * when Height is 0), 23 bytes per row not positive, 24 no pixels or the handle cannot be locked, 25
 * NyStamp32 with more than 1 bit per pixel, 26 planes not 1, 27 a length in inches or millimetres
 * with a horizontal resolution of 0, 28 a MemoryHandle block shorter than the rows (Height, or Rows
 * when Height is 0, times BytesPerRow), 32 bitmap missing or not describable, DIB header missing or
 * compressed (anything but BI_RGB, or BI_BITFIELDS with 16 or 32 bits), or the font or working
 * bitmap could not be made, 44 validation area width not positive or wider than the image, 45
 * validation area height not positive or taller than the image, 46 a font beyond the largest cell
 * (below), 92 no memory for the working bitmap, 99 internal error. A row of fewer bytes than Width
 * needs is drawn only as far as BytesPerRow reaches.
 *
 * Example: examples/stamp_counter.cpp stamps a text and a counter into a page read from a BMP
 * file through NyStampDIB32. */
#ifndef NYVORN_STAMP_H
#define NYVORN_STAMP_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* Flags */
#define NY_STAMP_DRAW 0x1u       /* put the text into the image */
#define NY_STAMP_MEASURE 0x2u    /* TextWidth and TextHeight receive the text's extent */
#define NY_STAMP_AT_ORIGIN 0x4u  /* the text goes to (0, 0); TextLeft = TextTop = 0 is written back */
#define NY_STAMP_USE_COLORS 0x8u /* TextColor and BackColor, for images of more than 1 bit */

/* Style */
#define NY_STAMP_TRANSPARENT 0x01u /* only the text's own pixels are written (not on 1-bit images) */
#define NY_STAMP_BOLD 0x02u
#define NY_STAMP_ITALIC 0x04u
#define NY_STAMP_UNDERLINE 0x08u
#define NY_STAMP_STRIKEOUT 0x10u

/* TextMode */
#define NY_STAMP_MODE_TEXT 0u             /* Text */
#define NY_STAMP_MODE_COUNTER 1u          /* Counter as "%08ld" */
#define NY_STAMP_MODE_TEXT_AND_COUNTER 2u /* Text, two spaces, Counter */

/* Units */
#define NY_STAMP_UNITS_PIXELS 0u
#define NY_STAMP_UNITS_HUNDREDTHS_INCH 1u
#define NY_STAMP_UNITS_MILLIMETRES 2u

enum {
    StatusStampNoWidth = 21,
    StatusStampNoHeight = 22,
    StatusStampNoRowBytes = 23,
    StatusStampNoResolution = 27,
    StatusStampAreaWidth = 44,
    StatusStampAreaHeight = 45,
    StatusStampTooLarge = 46
};

/* Largest font: a character cell of NY_STAMP_MAX_CELL pixels (about 6.8 inches at 300 dpi); a
 * FontSize that comes to a taller cell gives StatusStampTooLarge (46) before any font or working
 * bitmap is made. The image is the caller's and may be as large as its descriptor can say; the
 * working bitmap holds one line of text of at most that height. */
#define NY_STAMP_MAX_CELL 2048u

/* The parameter record: 164 bytes on every target (it holds no address). */
typedef struct StampParams {
    uint32_t Length;    /* 0: bytes of the record supplied */
    uint32_t Flags;     /* 4: NY_STAMP_DRAW, ... */
    int32_t TextLeft;   /* 8: left edge of the text box */
    int32_t TextTop;    /* 12: top edge of the text box (row 0 is the image's top row) */
    int32_t TextWidth;  /* 16: receives the text width with NY_STAMP_MEASURE */
    int32_t TextHeight; /* 20: receives the text height with NY_STAMP_MEASURE */
    int32_t AreaLeft;   /* 24: the validation area, checked for its size only */
    int32_t AreaTop;    /* 28 */
    int32_t AreaWidth;  /* 32: 0 = image width - AreaLeft */
    int32_t AreaHeight; /* 36: 0 = image height - AreaTop */
    uint32_t Units;     /* 40: unit of the eight fields above; other values are pixels */
    uint32_t TextMode;  /* 44: NY_STAMP_MODE_...; other values are NY_STAMP_MODE_TEXT */
    uint32_t Style;     /* 48: NY_STAMP_TRANSPARENT, NY_STAMP_BOLD, ... */
    int32_t FontSize;   /* 52: character cell height in thousandths of an inch; 0 = system font */
    int32_t Counter;    /* 56: printed by text modes 1 and 2; never changed */
    char Text[64];      /* 60: at most 63 characters are read, zero-terminated or not */
    char FaceName[32];  /* 124: at most 31 characters are read; empty = "Arial" */
    uint32_t TextColor; /* 156: 0x00BBGGRR, with NY_STAMP_USE_COLORS */
    uint32_t BackColor; /* 160: 0x00BBGGRR, with NY_STAMP_USE_COLORS */
} StampParams;

NY_STATIC_ASSERT(sizeof(StampParams) == 164, "stamp record is 164 bytes on every target");
NY_STATIC_ASSERT(offsetof(StampParams, Flags) == 4, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextLeft) == 8, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextTop) == 12, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextWidth) == 16, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextHeight) == 20, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, AreaLeft) == 24, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, AreaTop) == 28, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, AreaWidth) == 32, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, AreaHeight) == 36, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, Units) == 40, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextMode) == 44, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, Style) == 48, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, FontSize) == 52, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, Counter) == 56, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, Text) == 60, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, FaceName) == 124, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, TextColor) == 156, "stamp record layout");
NY_STATIC_ASSERT(offsetof(StampParams, BackColor) == 160, "stamp record layout");

/* 0x00010040: version 1.64. */
NY_API uint32_t NY_CALL NyStampGetVersion32(void);
/* Copies min(length, 164) bytes of the default record (Length 164, BackColor 0x00FFFFFF, every
 * other field 0) and stores that count in Length. */
NY_API uint16_t NY_CALL NyStampInit32(StampParams* record, uint32_t length);
NY_API uint16_t NY_CALL NyStamp32(const ImageDescriptor* descriptor, StampParams* record);
NY_API uint16_t NY_CALL NyStampBitmap32(const ImageDescriptor* descriptor, StampParams* record,
                                        NyBitmapHandle bitmap);
NY_API uint16_t NY_CALL NyStampDIB32(const ImageDescriptor* descriptor, StampParams* record,
                                     const NyBitmapInfoHeader* header);

NY_EXTERN_C_END

#endif
