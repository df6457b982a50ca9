/* Ny7r32: the Code One symbol reader that Kelvaro loads by name.
 *
 * Ownership: Ny7ReadDIB hands out the result list (fields Results and ResultsHandle of the
 * record); the caller releases it with Ny7ReadFreeMemory, passing the addresses of both fields,
 * which are cleared. */
#ifndef NYVORN_SYMBOL_READER_H
#define NYVORN_SYMBOL_READER_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* The read record (56 bytes on 32-bit targets). */
typedef struct SymbolReadParams {
    uint32_t Length;       /* sizeof(SymbolReadParams) */
    uint32_t Reserved[6];
    uint32_t Flags;        /* set by the caller */
    uint32_t Option;       /* the word at offset 32, set by the caller */
    uint32_t SymbolCount;  /* set by the reader: symbols found */
    void* Results;         /* set by the reader: the first result entry */
    NyMemoryHandle ResultsHandle; /* set by the reader: the block holding the result list */
    uint32_t Reserved2[2];
} SymbolReadParams;

/* One result entry: a 40-byte header followed by DataLength data bytes; the next entry starts
 * EntrySize bytes after this one. */
typedef struct SymbolResult {
    uint32_t Reserved[4];
    uint32_t DataLength; /* number of data bytes behind the header */
    int32_t CentreX;     /* the symbol's centre in pixels from the picture's left edge */
    int32_t CentreY;     /* and from its top edge */
    uint32_t Reserved2[2];
    uint32_t EntrySize;  /* bytes from this entry to the next */
} SymbolResult;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(SymbolReadParams) == 56, "symbol read record is 56 bytes");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Flags) == 28, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Option) == 32, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, SymbolCount) == 36, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Results) == 40, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, ResultsHandle) == 44, "symbol read record layout");
#else
NY_STATIC_ASSERT(sizeof(SymbolReadParams) == 64, "symbol read record is 64 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, Results) == 40, "symbol read record layout");
NY_STATIC_ASSERT(offsetof(SymbolReadParams, ResultsHandle) == 48, "symbol read record layout");
#endif
NY_STATIC_ASSERT(sizeof(SymbolResult) == 40, "result entry header is 40 bytes");
NY_STATIC_ASSERT(offsetof(SymbolResult, DataLength) == 16, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, CentreX) == 20, "result entry layout");
NY_STATIC_ASSERT(offsetof(SymbolResult, EntrySize) == 36, "result entry layout");

typedef uint32_t(NY_CALL* Ny7ReadDIBFunction)(ImageDescriptor* descriptor, SymbolReadParams* record,
                                              HeaderBuffer* header);
typedef void(NY_CALL* Ny7ReadFreeMemoryFunction)(NyMemoryHandle* handle, void** results);

NY_API uint32_t NY_CALL Ny7ReadDIB(ImageDescriptor* descriptor, SymbolReadParams* record, HeaderBuffer* header);
NY_API void NY_CALL Ny7ReadFreeMemory(NyMemoryHandle* handle, void** results);

NY_EXTERN_C_END

#endif
