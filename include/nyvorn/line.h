/* NyLine32: removal of horizontal and vertical ruled lines from 1-bit images, in place, keeping
 * the pieces of character strokes that cross a removed line.
 *
 * Ownership: the caller owns the descriptor, the record and the pixels; the call changes only the
 * pixels (rows keep their padding bytes; the padding bits of each row's last used byte become
 * paper) and never writes the record. It keeps nothing after it returns, and calls on different
 * threads do not share state.
 *
 * Statuses are 16-bit values: 0 success (also for an image of width or height 0 or below, which is
 * left as it is), the frame's 10, 20, 24, 25, 26, 28, 32 and 92, and:
 *   92 (StatusNoMemory) also when the working memory ran out during the call: the failure has been
 *      reported (warning box and debugger output) and the pixels are unchanged;
 *   41 (StatusLineTooLarge) the image is wider or taller than 32 767 pixels: positions inside the
 *      module are 16-bit, so it is refused and the pixels are unchanged;
 *   23 (StatusLineBadBytesPerRow) BytesPerRow is less than the (Width + 7) / 8 bytes a row needs:
 *      the rows would overlap or be read past their end, so it is refused and nothing is touched;
 *   20 also when the descriptor gives neither a pixel address nor a memory handle.
 *
 * Example: examples/clean_page.c removes the ruled lines of a page read from a BMP file through
 * NyLineDIB32. */
#ifndef NYVORN_LINE_H
#define NYVORN_LINE_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

enum { StatusLineBadBytesPerRow = 23, StatusLineTooLarge = 41 };

/* Longest side NyLine32 accepts. */
#define NY_LINE_MAX_SIDE 32767

/* LineParams.Passes bits. */
#define NY_LINE_FRAGMENT_PASS 1u
#define NY_LINE_LONG_LINE_PASS 2u
/* LineParams.Options bits. */
/* Ink that meets a line the long-line pass removes and reaches two or more pixels away from it (the
 * foot of a digit standing on a rule, a letter on an underline, a note head on a staff line, a
 * period) keeps its pixels in the line's edge row, and no such ink is deleted as a bump of the
 * line's edge; only ink within the edge row alone goes with the line. With MaxThickness, where
 * what makes the line thicker lies on one side of the line's own rows only (a bold letter's foot
 * standing on a rule), only it is kept and the line's rows under it go; where it lies on both
 * sides (a box the rule runs through) it is kept whole. Ink that meets the line from both sides in
 * the same columns (within one) crosses it even when it ends one or two pixels beyond (a comma's
 * tail or a descender through a rule under the baseline): its columns stay ink through the line,
 * going from the one side's run to the other's. The two runs are of like width (the wider at most
 * three times the narrower and two pixels) and no wider than twice the line's thickness and a
 * pixel (not a letter's foot on a thick ragged underline); a side that lies in its edge row alone
 * is a tip, from a half to a quarter as wide as the other (not a bump of the line's edge). */
#define NY_LINE_KEEP_TOUCHING 1u
/* A piece of a line that the long-line pass would remove, with ink along at least half of its
 * length (a quarter of each half) two or three pixels beyond each of its edges, lies inside a
 * picture (the rows of a dark halftone, hatching), not on paper: it is kept, with its edge rows.
 * So is a whole line with such
 * ink summed over its length, and the edge row of a dark area: a line with ink along three quarters
 * of its length both two and three pixels beyond one edge, and along half of it over four times its
 * thickness beyond that edge (a second rule beside the first has paper beyond it). */
#define NY_LINE_KEEP_PICTURES 2u
/* A line object whose two ends each meet a stroke, reaching three pixels or more from one side, less
 * than half as wide as the object is thick (a beam joining the stems of notes) is not a rule: it is
 * kept, with its edge rows. */
#define NY_LINE_KEEP_BEAMS 4u

/* LineParams.LongLineDirections bits; 0 means both. */
#define NY_LINE_HORIZONTAL 1u
#define NY_LINE_VERTICAL 2u

/* The parameter record, 32 bytes on every target (it holds no address).
 *
 * Length says how many bytes the caller supplies; a field is read only when Length covers it.
 * Uncovered fields at offsets 4 to 19 take the defaults of NyLineInit32. When a field at offset 20
 * or beyond is uncovered the short-record values apply instead: Passes 2 (long-line pass only),
 * MinRunLength 5, FragmentRatio equal to LongLineRatio. So a record of Length 20 runs only the
 * long-line pass, and one of Length 32 (or more) is read in full. */
typedef struct LineParams {
    uint32_t Length;              /* 32 */
    uint32_t MinHorizontalLength; /* 80: a horizontal line must be longer to be removed (low 16 bits) */
    uint32_t MinVerticalLength;   /* 80: the same for vertical lines (low 16 bits) */
    uint8_t LongLineDirections;   /* 0: long-line pass, bit 0 horizontal, bit 1 vertical, 0 both */
    uint8_t KeepStrokes;          /* 1: keep the strokes that cross a line the long-line pass removes */
    uint8_t MaxThickness;         /* 0: when not 0, a line object's thickness is taken at each position
                                     along it (its pixels across the line there); where it is more
                                     than MaxThickness, or more than its median thickness t plus
                                     max(2, t / 2) pixels, its pixels there are kept, and an object
                                     thick everywhere is kept whole: bold type, beams, photos,
                                     reversed boxes and the feet of digits, alone or on a rule, are
                                     thicker than the rule; 0: any thickness */
    uint8_t Options;              /* 0: NY_LINE_KEEP_TOUCHING | NY_LINE_KEEP_PICTURES |
                                     NY_LINE_KEEP_BEAMS; other bits are not used (set them to 0) */
    float LongLineRatio;          /* 10.0: long-line pass, least length / thickness (exclusive) */
    float FragmentRatio;          /* 1.0: fragment pass, least length / thickness (exclusive) */
    uint32_t Passes;              /* 3: bit 0 fragment pass, bit 1 long-line pass */
    uint32_t MinRunLength;        /* 32: fragment pass, a run must be longer (low 16 bits) */
} LineParams;

NY_STATIC_ASSERT(sizeof(float) == 4, "LineParams holds 32-bit floats");
NY_STATIC_ASSERT(sizeof(LineParams) == 32, "LineParams is 32 bytes on every target");
NY_STATIC_ASSERT(offsetof(LineParams, MinHorizontalLength) == 4, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, MinVerticalLength) == 8, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, LongLineDirections) == 12, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, KeepStrokes) == 13, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, MaxThickness) == 14, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, LongLineRatio) == 16, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, FragmentRatio) == 20, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, Passes) == 24, "LineParams layout");
NY_STATIC_ASSERT(offsetof(LineParams, MinRunLength) == 28, "LineParams layout");

/* 0x0001001E: version 1.30. */
NY_API uint32_t NY_CALL NyLineGetVersion32(void);
/* Copies min(length, 32) bytes of the default record and stores that count in Length; 10 when
 * params is null. */
NY_API uint16_t NY_CALL NyLineInit32(LineParams* params, uint32_t length);
/* Removes the lines from the image that the descriptor describes. */
NY_API uint16_t NY_CALL NyLine32(const ImageDescriptor* image, const LineParams* params);
/* The same on a device-dependent bitmap; only XResolution and YResolution of the descriptor are read. */
NY_API uint16_t NY_CALL NyLineBitmap32(const ImageDescriptor* image, const LineParams* params,
                                       NyBitmapHandle bitmap);
/* The same on pixels described by a device-independent header and its colour table; the
 * descriptor supplies Pixels (or MemoryHandle) and the resolutions. */
NY_API uint16_t NY_CALL NyLineDIB32(const ImageDescriptor* image, const LineParams* params,
                                    const NyBitmapInfoHeader* header);

NY_EXTERN_C_END

#endif
