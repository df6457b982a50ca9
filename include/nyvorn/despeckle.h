/* NyDspk32: speck removal, pinhole filling and border clearing on 1-bit images, in place.
 *
 * Ownership: the caller owns the descriptor, the record and the pixels. The module changes the
 * pixels in place (only the bytes of a row that hold pixels, never the rest of the stride) and
 * writes neither the descriptor nor the record.
 *
 * Operations, in this order:
 *   Crop       clears four border margins with paper; the image keeps its size. The margins are
 *              converted to pixels by truncation: hundredths of an inch as margin * dpi / 100,
 *              millimetres as margin * dpi * 10 / 254, vertical margins with YResolution (or
 *              XResolution when YResolution is 0). A status 27 stops the call before any pixel
 *              changes and the speck filter does not run.
 *   Despeckle  a weighted majority filter over a 3 x 3 or 5 x 5 window: ink pixels with too little
 *              ink around them become paper and, in the filling modes, paper pixels with enough
 *              ink around them become ink. Every pixel is decided on the image as it was before
 *              the filter.
 *              Or, when Components has bit 0 or 1 set, the component filter instead of the window
 *              (SpeckMode is then not used): a component is small when its bounding box is at most
 *              SpeckSize wide and at most SpeckSize tall (both; a box exactly SpeckSize wide is
 *              small, one pixel more is not). Bit 0: every small ink component (8-connected: pixels
 *              that touch at a corner belong together) becomes paper; with bit 2 only one that
 *              stands alone, with no ink of another component within twice SpeckSize (columns
 *              and rows) of its box, or k times SpeckSize when bits 3 to 6 hold k (1 to 15), so
 *              that periods, dots and diacritics beside their letters stay. Bit 1: then, on the
 *              image that is left, every small hole becomes ink; a hole is a 4-connected paper
 *              component that touches no edge of the rows worked on. Each pass decides on the
 *              image as it was before the pass; a pixel changes only as part of a whole small
 *              component, so strokes are never thinned or filled, and a speck inside a hole goes
 *              before the hole is filled. Only the Width pixels of a row count;
 *              the bits beyond Width in its last byte are neither read nor changed. SpeckSize is in
 *              Units, converted by truncation as the margins are: widths with XResolution, heights
 *              with YResolution (or XResolution when it is 0); SpeckSize 0 changes nothing.
 * Rows are counted from the first row in memory (in a bottom-up picture that is the bottom row);
 * the module works on Height rows when 0 < Height <= Rows, otherwise on Rows rows.
 *
 * Statuses are 16-bit values: 0 success, 10 record missing, 20 descriptor missing, 21 Width 0,
 * negative or wider than 8 * BytesPerRow, 22 Rows 0, Rows above 2^31 - 1 or Height negative,
 * 23 BytesPerRow 0 or negative, 24 no pixel address (Pixels null and MemoryHandle null or not
 * lockable), 25 not 1 bit per pixel, 26 not one plane, 27 margins in hundredths of an inch or
 * millimetres while XResolution is 0 (when Crop is on, or for SpeckSize when the component filter
 * runs; no pixel changes), 28 a MemoryHandle block shorter than the rows worked on times
 * BytesPerRow, 32 the bitmap form's bitmap cannot be read, 92 no memory (for the bitmap
 * form's bits, the speck filter's row lists or the component filter's runs; nothing changed).
 *
 * Largest image: whatever the descriptor or header can describe (width, rows and bytes per row
 * below 2^31; a DIB whose row length comes to 2^31 bytes or more gives 32). The call works in
 * place; the speck filter takes row lists of a few bytes per byte of one row, the component
 * filter 29 bytes per ink run of the image plus 33 bytes per row, each checked for size before it
 * is taken, and the bitmap form copies the bitmap's bits, which must stay below 2^31 bytes (32
 * otherwise), before it allocates the copy.
 *
 * Example: examples/clean_page.c removes the specks of a page read from a BMP file through
 * NyDspkDIB32. */
#ifndef NYVORN_DESPECKLE_H
#define NYVORN_DESPECKLE_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

enum {
    StatusDspkBadWidth = 21,
    StatusDspkNoRows = 22,
    StatusDspkBadBytesPerRow = 23,
    StatusDspkNoResolution = 27
};

/* SpeckMode values. "Scan" modes evaluate a row only around its ink; modes 4 and 5 evaluate a row
 * in full when one of the rows above (two for 5 x 5, one for 3 x 3) has ink. */
#define NY_DSPK_5X5 0u           /* 5 x 5, specks removed */
#define NY_DSPK_5X5_FILL 1u      /* 5 x 5, specks removed and pinholes filled */
#define NY_DSPK_3X3 2u           /* 3 x 3, specks removed */
#define NY_DSPK_3X3_FILL 3u      /* 3 x 3, specks removed and pinholes filled */
#define NY_DSPK_5X5_FILL_FULL 4u /* as 1, rows below ink evaluated in full */
#define NY_DSPK_3X3_FILL_FULL 5u /* as 3, rows below ink evaluated in full */

/* Units of the four margins. */
#define NY_DSPK_PIXELS 0u
#define NY_DSPK_HUNDREDTHS_INCH 1u
#define NY_DSPK_MILLIMETRES 2u

/* Components bits. Bit 7 is not used (set it to 0). */
#define NY_DSPK_REMOVE_COMPONENTS 1u /* small ink components become paper */
#define NY_DSPK_FILL_HOLES 2u        /* small holes become ink */
#define NY_DSPK_ALONE 4u             /* with bit 0: only small ink components with no ink near them */
/* Bits 3 to 6, with bit 2: how far "near" reaches, as k times SpeckSize (k 1 to 15) instead of
 * twice SpeckSize; 0 keeps twice. NY_DSPK_ALONE_WITHIN(6) with a SpeckSize of 0.25 mm looks 1.5 mm
 * around each speck, beyond the gap between a period and its word. */
#define NY_DSPK_ALONE_WITHIN(k) (((unsigned)(k) & 15u) << 3)

/* The parameter record: 28 bytes on every target. Fields that Length does not cover are read as
 * their defaults (Components is read when Length is at least 26, SpeckSize when it is 28). Byte
 * fields are normalised: Despeckle and Crop are on only when 1, a SpeckMode above 5 is 0, Units
 * above 2 are pixels. The speck filter runs only when Despeckle is 1; Components then chooses the
 * component filter instead of SpeckMode's window, so a record whose Components is 0 (the default,
 * and what callers that set neither byte pass) behaves exactly as the window filter. */
typedef struct DespeckleParams {
    uint32_t Length;    /* bytes of the record the caller supplies; default 28 */
    uint32_t Top;       /* height of the top margin to clear, in Units; default 0 */
    uint32_t Left;      /* width of the left margin; default 0 */
    uint32_t Right;     /* width of the right margin; default 0 */
    uint32_t Bottom;    /* height of the bottom margin; default 0 */
    uint8_t Reserved;   /* not used; default 2 */
    uint8_t Despeckle;  /* 1: run the speck filter; default 0 */
    uint8_t SpeckMode;  /* NY_DSPK_5X5 ... NY_DSPK_3X3_FILL_FULL; default 1 */
    uint8_t Crop;       /* 1: clear the margins; default 0 */
    uint8_t Units;      /* NY_DSPK_PIXELS, NY_DSPK_HUNDREDTHS_INCH, NY_DSPK_MILLIMETRES; default 1 */
    uint8_t Components; /* 0, or NY_DSPK_REMOVE_COMPONENTS | NY_DSPK_FILL_HOLES | NY_DSPK_ALONE; default 0 */
    uint16_t SpeckSize; /* the component filter's size, in Units; default 0 */
} DespeckleParams;

/* The record holds no address or handle, so 32-bit and 64-bit targets share one layout and these
 * checks hold for both pointer sizes. */
NY_STATIC_ASSERT(sizeof(DespeckleParams) == 28, "despeckle record is 28 bytes");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Top) == 4, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Left) == 8, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Right) == 12, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Bottom) == 16, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Reserved) == 20, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Despeckle) == 21, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, SpeckMode) == 22, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Crop) == 23, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Units) == 24, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, Components) == 25, "despeckle record layout");
NY_STATIC_ASSERT(offsetof(DespeckleParams, SpeckSize) == 26, "despeckle record layout");

/* 0x0002001E: version 2.30. */
NY_API uint32_t NY_CALL NyDspkGetVersion32(void);
/* Copies min(length, 28) bytes of the default record {28, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 0} and
 * stores that count in Length; 10 when record is null. */
NY_API uint16_t NY_CALL NyDspkInit32(DespeckleParams* record, uint32_t length);
/* The image that the descriptor describes. A null record gives 10 without a report box. */
NY_API uint16_t NY_CALL NyDspk32(const ImageDescriptor* descriptor, const DespeckleParams* record);
/* A device-dependent bitmap: its bits are copied out, cleaned and copied back on success only.
 * The descriptor supplies only XResolution (with the Quiet bit) and YResolution. */
NY_API uint16_t NY_CALL NyDspkBitmap32(const ImageDescriptor* descriptor, const DespeckleParams* record,
                                       NyBitmapHandle bitmap);
/* A device-independent picture: the header (followed by its colour table) gives the size and the
 * polarity, the descriptor supplies Pixels or MemoryHandle and the resolutions. */
NY_API uint16_t NY_CALL NyDspkDIB32(const ImageDescriptor* descriptor, const DespeckleParams* record,
                                    const NyBitmapInfoHeader* header);

NY_EXTERN_C_END

#endif
