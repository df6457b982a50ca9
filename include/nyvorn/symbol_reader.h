/* Ny7r32: the Code One symbol reader that Kelvaro loads by name.
 *
 * Ny7ReadDIB finds and decodes every Code One symbol (versions A to H) in a picture: anywhere and
 * several at once, with modules of 3 pixels and more (2 with NY_SYMBOL_READ_SMALL_MODULES), turned by any
 * multiple of 90 degrees and tilted by 10 degrees (in practice up to about 30) beyond that, dark on light
 * (and with NY_SYMBOL_READ_BOTH_POLARITIES also light on dark). Reed-Solomon error correction repairs damaged
 * codewords up to the capacity of each block; a symbol that cannot be corrected is not reported.
 *
 * The picture: with a header (a 40-byte BITMAPINFOHEADER followed by its colour table, as Ny132
 * and NyBmpReadDIB fill it) the header gives width, height, bit count, colour table and row order
 * (a positive height means the first row in memory is the bottom row); the descriptor gives only
 * Pixels, or MemoryHandle when Pixels is null (locked for the call). Rows are padded to 4 bytes.
 * Depths 1, 4 and 8 bits with the colour table, and 24 bits. At 1 bit the darker colour-table
 * entry is dark; at more bits a pixel is dark when its luminance lies below a threshold chosen
 * from the picture's histogram (or, with NY_SYMBOL_READ_LOCAL_THRESHOLD, from the pixels around it). Without a header (null) the descriptor describes the picture:
 * Width, Height, BytesPerRow, BitsPerPixel 1 (PaperIsOne and LsbFirst decide what a set bit is),
 * 8 (grey levels, 0 black) or 24; the first row in memory is the top row. Either way the pixel
 * memory must hold every row that is described.
 *
 * Positions are pixels from the top-left corner of the picture as seen (top row on top).
 *
 * Ownership: Ny7ReadDIB hands out the result list (fields Results and ResultsHandle of the
 * record, a locked movable memory block; both null when no symbol was found); the caller releases
 * it with Ny7ReadFreeMemory, passing the addresses of both fields, which are cleared. The reader
 * never writes the picture, the descriptor or the header, keeps nothing between calls and shows no
 * report box; calls may run in several threads at once.
 *
 * Statuses (32-bit), each with an empty list (SymbolCount 0, Results and ResultsHandle null):
 *   0  success (also when no symbol was found)
 *   10 record missing
 *   11 record's Length does not cover ResultsHandle (nothing is written into the record)
 *   20 descriptor missing
 *   21 picture width 0 or negative (an empty picture)
 *   22 picture height 0 or negative
 *   23 BytesPerRow (without a header) smaller than a row of pixels
 *   24 no pixels: Pixels and MemoryHandle both null, or MemoryHandle cannot be locked
 *   25 a bit count that cannot be read (not 1, 4, 8 or 24), or a compressed bitmap
 *   26 planes not 1
 *   32 header's biSize not 40
 *   86 a picture beyond the largest (below)
 *   92 no memory for the working picture or the result list
 *   99 an unexpected internal failure
 *
 * Example: examples/read_symbols.c prints every symbol of a picture and releases the result
 * list. */
#ifndef NYVORN_SYMBOL_READER_H
#define NYVORN_SYMBOL_READER_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* Flags of SymbolReadParams. */
#define NY_SYMBOL_READ_BOTH_POLARITIES 0x2u /* light-on-dark symbols are read as well */
#define NY_SYMBOL_READ_TIME_LIMIT 0x4u      /* Option is a time limit in milliseconds (0: none) */
#define NY_SYMBOL_READ_SMALL_MODULES                                                                         \
    0x8u /* modules of 2 pixels are read as well: the picture is                                             \
            searched at twice its size (about four times the time                                            \
            and memory; the size limits below apply to the                                                   \
            doubled picture); MinModule is then ignored */
/* Pictures of 4, 8 and 24 bits are made bilevel by a local threshold instead of one for the whole
 * picture: the grey levels lightly smoothed (against noise), then each pixel against the mean and
 * spread of the grey levels around it (a window of about 47 pixels), so that light ink, grey boards
 * and uneven light still give dark modules. */
#define NY_SYMBOL_READ_LOCAL_THRESHOLD 0x10u

/* Outcome bits of SymbolReadParams. */
#define NY_SYMBOL_OUTCOME_TIME_LIMIT 0x1u  /* the time limit ended the search: more symbols may be there */
#define NY_SYMBOL_OUTCOME_MAX_SYMBOLS 0x2u /* MaxSymbols were found and the search stopped */

enum {
    StatusSymbolRecordTooShort = 11,
    StatusSymbolWidth = 21,
    StatusSymbolHeight = 22,
    StatusSymbolBytesPerRow = 23,
    StatusSymbolNoPixels = 24,
    StatusSymbolDepth = 25,
    StatusSymbolPlanes = 26,
    StatusSymbolHeader = 32,
    StatusSymbolTooLarge = 86
};

/* Largest picture: width and height at most NY_SYMBOL_MAX_SIDE pixels (32 768), at most
 * NY_SYMBOL_MAX_PIXELS pixels in all (2^28, for example 16 384 x 16 384), and a pixel block
 * (height x the bytes of a row: the header's rows padded to 4 bytes, or BytesPerRow) of at most
 * NY_SYMBOL_MAX_BYTES bytes (256 MiB, the most Ny132 hands out; about 9 450 x 9 450 at
 * 24 bits). The read's working memory, about a bit per pixel for the picture and as much again for its
 * columns, follows from the pixel count. A larger picture gives StatusSymbolTooLarge (86) before
 * any pixel is read or any working memory taken. */
#define NY_SYMBOL_MAX_SIDE 32768u
#define NY_SYMBOL_MAX_PIXELS 0x10000000u
#define NY_SYMBOL_MAX_BYTES 0x10000000u

/* The read record: 56 bytes on 32-bit targets, 64 on 64-bit ones (Results and ResultsHandle
 * widen to 8 bytes). Kelvaro zeroes it and sets Length (56 on its 32-bit target), Flags 6 (both
 * polarities, time limit) and Option 200 (200 ms). Fields that Length does not cover take their
 * defaults (0); Length must cover ResultsHandle. The reader checks the record first (10, 11), then
 * clears SymbolCount, Results and ResultsHandle (and Rejected and Outcome when covered), then
 * checks the descriptor (20) and the picture. The time limit is looked at between symbol
 * candidates: a call may overrun it by the few milliseconds that scanning the picture takes. */
typedef struct SymbolReadParams {
    uint32_t Length;              /* bytes of the record the caller supplies */
    uint32_t MinModule;           /* smallest module side searched, in pixels; 0 or less than 3: 3 */
    uint32_t MaxModule;           /* largest module side searched, in pixels; 0: no limit */
    uint32_t MaxSymbols;          /* most symbols reported; 0: no limit */
    uint32_t Reserved[3];         /* ignored */
    uint32_t Flags;               /* NY_SYMBOL_READ_*; other bits are ignored */
    uint32_t Option;              /* with NY_SYMBOL_READ_TIME_LIMIT: the time limit in milliseconds */
    uint32_t SymbolCount;         /* set by the reader: symbols found */
    void* Results;                /* set by the reader: the first result entry, or null */
    NyMemoryHandle ResultsHandle; /* set by the reader: the block holding the result list, or null */
    uint32_t Rejected;            /* set by the reader when covered by Length: symbols whose structure
                                     was found but whose codewords could not be corrected */
    uint32_t Outcome;             /* set by the reader when covered by Length: NY_SYMBOL_OUTCOME_* */
} SymbolReadParams;

/* Symbology of a result. */
#define NY_SYMBOLOGY_CODE_ONE 1u

/* Properties of a result. */
#define NY_SYMBOL_LIGHT_ON_DARK 0x1u /* the symbol's dark modules were light in the picture */
#define NY_SYMBOL_APPEND 0x2u        /* the data began with a structured-append header (taken off) */
#define NY_SYMBOL_HEADER234 0x4u     /* the header held codeword 234 (taken off) */

/* One result entry: a 40-byte header followed by DataLength data bytes and one zero byte (not
 * counted); the next entry starts EntrySize bytes after this one (a multiple of 4). Entries are in
 * reading order: by the centre's row, then its column. The layout is the same on every target. */
typedef struct SymbolResult {
    uint32_t Symbology;     /* NY_SYMBOLOGY_CODE_ONE */
    uint32_t Version;       /* 3 to 10 for versions A to H (the writer's version codes) */
    uint32_t Corrected;     /* codewords that error correction repaired, all blocks together */
    uint32_t Rotation;      /* 0 to 359: degrees clockwise from the picture's rows to the symbol's
                               rows (0 upright, 90 turned a quarter clockwise) */
    uint32_t DataLength;    /* number of data bytes behind the header */
    int32_t CentreX;        /* the symbol's centre in pixels from the picture's left edge */
    int32_t CentreY;        /* and from its top edge */
    uint8_t AppendPosition; /* structured append: this symbol's place in the set (1-128), 0 when
                               the header names none or there is no header */
    uint8_t AppendCount;    /* structured append: symbols in the set (1-128), 0 likewise */
    uint16_t Properties;    /* NY_SYMBOL_LIGHT_ON_DARK, NY_SYMBOL_APPEND, NY_SYMBOL_HEADER234 */
    uint32_t ModuleSize;    /* side of a module in hundredths of a pixel */
    uint32_t EntrySize;     /* bytes from this entry to the next */
} SymbolResult;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(SymbolReadParams) == 56, "symbol read record is 56 bytes");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, MinModule) == 4, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, MaxModule) == 8, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, MaxSymbols) == 12, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Reserved) == 16, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Flags) == 28, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Option) == 32, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, SymbolCount) == 36, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Results) == 40, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, ResultsHandle) == 44, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Rejected) == 48, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Outcome) == 52, "symbol read record layout");
#else
NY_STATIC_ASSERT(sizeof(SymbolReadParams) == 64, "symbol read record is 64 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Flags) == 28, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Option) == 32, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, SymbolCount) == 36, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Results) == 40, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, ResultsHandle) == 48, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Rejected) == 56, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Outcome) == 60, "symbol read record layout");
#endif
NY_STATIC_ASSERT(sizeof(SymbolResult) == 40, "result entry header is 40 bytes");
NY_STATIC_ASSERT(offsetof(SymbolResult, Version) == 4, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, Corrected) == 8, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, Rotation) == 12, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, DataLength) == 16, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, CentreX) == 20, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, CentreY) == 24, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, AppendPosition) == 28, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, AppendCount) == 29, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, Properties) == 30, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, ModuleSize) == 32, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, EntrySize) == 36, "result entry layout");

typedef uint32_t(NY_CALL* Ny7ReadDIBFunction)(ImageDescriptor* descriptor, SymbolReadParams* record,
                                              HeaderBuffer* header);
typedef void(NY_CALL* Ny7ReadFreeMemoryFunction)(NyMemoryHandle* handle, void** results);

/* Reads the symbols of the picture into a new result list (see above). */
NY_API uint32_t NY_CALL Ny7ReadDIB(ImageDescriptor* descriptor, SymbolReadParams* record,
                                   HeaderBuffer* header);
/* Releases a result list: a null *handle is looked up from *results; the block is unlocked once
 * when *results is set, then freed; both fields are cleared. Null arguments do nothing. */
NY_API void NY_CALL Ny7ReadFreeMemory(NyMemoryHandle* handle, void** results);

NY_EXTERN_C_END

#endif
