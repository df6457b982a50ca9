/* Ny132: the generic image reader that Kelvaro loads by name.
 *
 * Ownership: Ny1ReadDIB hands out a locked memory block with the pixels (descriptor fields Pixels
 * and MemoryHandle); the caller releases it with Ny1ReadFreeMemory, passing the handle and the
 * address of its Pixels field, which is cleared. */
#ifndef NYVORN_IMAGE_READER_H
#define NYVORN_IMAGE_READER_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* The read record: the same leading layout as BmpReadParams (32 bytes on 32-bit targets). */
typedef struct ImageReadParams {
    const char* FileName; /* NUL-terminated file name */
    uint32_t Mode;        /* 1: header and pixels */
    uint32_t Reserved;
    uint32_t Length;      /* sizeof(ImageReadParams) */
    uint32_t Reserved2[4];
} ImageReadParams;

#if UINTPTR_MAX == 0xFFFFFFFFu
NY_STATIC_ASSERT(sizeof(ImageReadParams) == 32, "image read record is 32 bytes");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Mode) == 4, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Length) == 12, "image read record layout");
#else
NY_STATIC_ASSERT(sizeof(ImageReadParams) == 40, "image read record is 40 bytes on 64-bit targets");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Mode) == 8, "image read record layout");
NY_STATIC_ASSERT(offsetof(ImageReadParams, Length) == 16, "image read record layout");
#endif

typedef uint32_t(NY_CALL* Ny1ReadDIBFunction)(ImageDescriptor* descriptor, ImageReadParams* record,
                                              HeaderBuffer* header);
typedef void(NY_CALL* Ny1ReadFreeMemoryFunction)(NyMemoryHandle handle, void** pixels);

NY_API uint32_t NY_CALL Ny1ReadDIB(ImageDescriptor* descriptor, ImageReadParams* record, HeaderBuffer* header);
NY_API void NY_CALL Ny1ReadFreeMemory(NyMemoryHandle handle, void** pixels);

NY_EXTERN_C_END

#endif
