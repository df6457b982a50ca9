/* A Windows host of Ny1bmp32.dll, as any program in C would be one: it loads the DLL by name,
 * binds every export by its plain name, reads a BMP file with NyBmpReadDIB and compares what it
 * got with the file's own bytes, checks the version and the statuses of bad calls, and frees
 * what the reads handed out. Every call is made through a pointer of the standard calling
 * convention and the stack pointer is compared before and after it, so an export of another
 * convention is caught even where the frame pointer would hide it.
 *
 * Usage: win32_client <1-bit BMP file>. Exit status 0 when everything matched. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nyvorn/bmp.h"

typedef uint32_t(WINAPI* GetVersionFn)(void);
typedef uint32_t(WINAPI* ReadInitFn)(BmpReadParams*, uint32_t);
typedef uint32_t(WINAPI* ReadFn)(ImageDescriptor*, BmpReadParams*);
typedef uint32_t(WINAPI* ReadBitmapFn)(ImageDescriptor*, BmpReadParams*, NyBitmapHandle*);
typedef uint32_t(WINAPI* ReadDibFn)(ImageDescriptor*, BmpReadParams*, HeaderBuffer*);
typedef void(WINAPI* FreeMemoryFn)(NyMemoryHandle, void*);

static int failures = 0;

#define CHECK(cond)                                                                                          \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                         \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

#if defined(__x86_64__)
#define READ_STACK_POINTER(into) __asm__ volatile("movq %%rsp, %0" : "=r"(into))
#else
#define READ_STACK_POINTER(into) __asm__ volatile("movl %%esp, %0" : "=r"(into))
#endif

/* Runs one call and checks that the callee left the stack pointer where the caller expects it. */
#define STDCALL(call)                                                                                        \
    do {                                                                                                     \
        void *before_, *after_;                                                                              \
        READ_STACK_POINTER(before_);                                                                         \
        call;                                                                                                \
        READ_STACK_POINTER(after_);                                                                          \
        if (before_ != after_) {                                                                             \
            fprintf(stderr, "%s:%d: stack moved by %d bytes in %s\n", __FILE__, __LINE__,                    \
                    (int)((char*)after_ - (char*)before_), #call);                                           \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* void (*)(void) converts to every function pointer type. */
typedef void (*AnyFunction)(void);

static AnyFunction bindExport(HMODULE dll, const char* name) {
    FARPROC f = GetProcAddress(dll, name);
    if (!f) {
        fprintf(stderr, "export %s not found\n", name);
        ++failures;
    }
    return (AnyFunction)f;
}

static unsigned char* readFile(const char* name, long* size) {
    FILE* f = fopen(name, "rb");
    unsigned char* bytes = NULL;
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = (unsigned char*)malloc((size_t)*size);
        if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    return bytes;
}

static uint32_t le32(const unsigned char* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int main(int argc, char** argv) {
    HMODULE dll;
    GetVersionFn getVersion;
    ReadInitFn readInit;
    ReadFn read;
    ReadBitmapFn readBitmap;
    ReadDibFn readDib;
    FreeMemoryFn freeMemory;
    BmpReadParams record;
    ImageDescriptor image;
    static HeaderBuffer header;
    NyBitmapHandle bitmap = NULL;
    unsigned char* file;
    long fileSize = 0;
    uint32_t status = 0, version = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: win32_client <1-bit BMP file>\n");
        return 2;
    }
    file = readFile(argv[1], &fileSize);
    if (!file || fileSize < 62) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    dll = LoadLibraryA("Ny1bmp32.dll");
    if (!dll) {
        fprintf(stderr, "LoadLibraryA(Ny1bmp32.dll) failed: %lu\n", GetLastError());
        return 1;
    }
    getVersion = (GetVersionFn)bindExport(dll, "NyBmpGetVersion");
    readInit = (ReadInitFn)bindExport(dll, "NyBmpReadInit");
    read = (ReadFn)bindExport(dll, "NyBmpRead");
    readBitmap = (ReadBitmapFn)bindExport(dll, "NyBmpReadBitmap");
    readDib = (ReadDibFn)bindExport(dll, "NyBmpReadDIB");
    freeMemory = (FreeMemoryFn)bindExport(dll, "NyBmpReadFreeMemory");
    /* The names the C compiler would have given them are not exported. */
    CHECK(GetProcAddress(dll, "NyBmpReadDIB@12") == NULL);
    CHECK(GetProcAddress(dll, "_NyBmpReadDIB@12") == NULL);
    if (failures) return 1;

    STDCALL(version = getVersion());
    CHECK(version == 0x00010014u);

    /* The initialiser. */
    memset(&record, 0xEE, sizeof record);
    STDCALL(status = readInit(&record, 100));
    CHECK(status == 0 && record.FileName == NULL && record.Mode == 1 && record.Length == sizeof record);
    STDCALL(status = readInit(NULL, 16));
    CHECK(status == 10);

    /* Statuses of bad calls. */
    record.FileName = argv[1];
    record.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    STDCALL(status = readDib(NULL, &record, &header));
    CHECK(status == 20);
    STDCALL(status = readDib(&image, NULL, &header));
    CHECK(status == 10);
    STDCALL(status = readDib(&image, &record, NULL));
    CHECK(status == 33);
    STDCALL(status = readBitmap(&image, &record, NULL));
    CHECK(status == 32);
    record.Mode = 3 | NY_BMP_MODE_QUIET;
    STDCALL(status = read(&image, &record));
    CHECK(status == 40 && record.Mode == (3 | NY_BMP_MODE_QUIET));
    record.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    record.FileName = "no such file.bmp";
    STDCALL(status = read(&image, &record));
    CHECK(status == 82 && image.Pixels == NULL && image.MemoryHandle == NULL);

    /* The DIB form against the file's own bytes. */
    record.FileName = argv[1];
    memset(&header, 0xEE, sizeof header);
    STDCALL(status = readDib(&image, &record, &header));
    CHECK(status == 0);
    if (status == 0) {
        const uint32_t offBits = le32(file + 10);
        const int32_t width = (int32_t)le32(file + 18), height = (int32_t)le32(file + 22);
        const int32_t rows = height < 0 ? -height : height;
        const int32_t stride = (width + 31) / 32 * 4;
        CHECK(image.Width == width && image.Height == rows && image.Rows == (uint32_t)rows);
        CHECK(image.BytesPerRow == stride && image.Planes == 1 && image.BitsPerPixel == 1);
        CHECK(image.Size == sizeof image &&
              image.LsbFirst == 0); /* 48 bytes on 32-bit Windows, 64 on 64-bit */
        CHECK(image.XResolution == (le32(file + 38) * 254 + 5000) / 10000);
        CHECK(header.Header.biSize == 40 && header.Header.biWidth == width &&
              header.Header.biHeight == height);
        CHECK(memcmp(header.ColourTable, file + 54, 8) == 0);
        CHECK(((unsigned char*)&header)[40 + 8] == 0); /* the rest of the buffer is cleared */
        CHECK(image.Pixels != NULL && image.MemoryHandle != NULL);
        CHECK(GlobalHandle(image.Pixels) == image.MemoryHandle);
        CHECK((GlobalFlags(image.MemoryHandle) & GMEM_LOCKCOUNT) == 1); /* handed out locked once */
        const int fits = (int64_t)offBits + (int64_t)stride * rows <= fileSize;
        CHECK(fits);
        if (image.Pixels && fits) CHECK(memcmp(image.Pixels, file + offBits, (size_t)stride * rows) == 0);
        /* Released with the address alone: the handle is looked up. */
        STDCALL(freeMemory(NULL, image.Pixels));
        CHECK(GlobalFlags(image.MemoryHandle) == GMEM_INVALID_HANDLE);

        /* The bitmap form hands out a monochrome bitmap with the picture and keeps no block. */
        STDCALL(status = readBitmap(&image, &record, &bitmap));
        CHECK(status == 0 && bitmap != NULL && image.Pixels == NULL && image.MemoryHandle == NULL);
        if (bitmap) {
            BITMAP bm;
            CHECK(GetObjectA(bitmap, sizeof bm, &bm) == sizeof bm);
            CHECK(bm.bmWidth == width && bm.bmHeight == rows && bm.bmBitsPixel == 1 && bm.bmPlanes == 1);
            CHECK(DeleteObject(bitmap));
        }

        /* The plain form, freed with both handle and address. */
        STDCALL(status = read(&image, &record));
        CHECK(status == 0 && image.Pixels != NULL);
        if (status == 0) {
            CHECK(memcmp(image.Pixels, file + offBits, (size_t)stride) == 0);
            STDCALL(freeMemory(image.MemoryHandle, image.Pixels));
            CHECK(GlobalFlags(image.MemoryHandle) == GMEM_INVALID_HANDLE);
        }
    }
    STDCALL(freeMemory(NULL, NULL)); /* nothing to free: nothing happens */

    free(file);
    CHECK(FreeLibrary(dll));
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("Ny1bmp32.dll: 6 exports bound, version %u.%02u, every check passed\n", version >> 16,
           version & 0xFFFF);
    return 0;
}
