// The writing exports of Ny1bmp32: each entry checks its arguments, builds the header and the
// working descriptor of its form, and hands both to the common writer.
#include <cstring>

#include "bmp/bmp_format.h"
#include "bmp/module.h"
#include "bmp/writer.h"
#include "frame/entry.h"
#include "frame/report.h"
#include "nyvorn/bmp.h"
#include "platform/platform.h"

using namespace ny;
using frame::Status;

namespace {

constexpr BmpWriteParams kWriteDefaults{nullptr, 0, 0, sizeof(BmpWriteParams)};

// The descriptor check of the descriptor and DIB forms.
Status checkDescriptor(const ImageDescriptor* image) {
    if (!image) return StatusNoImage;
    if (image->Width <= 0) return StatusBmpBadWidth;
    if (image->Height <= 0) return StatusBmpBadHeight;
    if (image->BytesPerRow <= 0) return StatusBmpBadBytesPerRow;
    if (image->Planes != 1) return StatusNotOnePlane;
    switch (image->BitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return StatusNotOneBit;
    }
    if (!image->MemoryHandle && !image->Pixels) return StatusLockFailed;
    return StatusOk;
}

// Dots per inch to pixels per metre, rounded to nearest; 0 when the value does not fit the field.
int32_t pelsPerMetre(uint32_t dotsPerInch) {
    const int64_t pels = (int64_t(dotsPerInch) * 10000 + 127) / 254;
    return pels > INT32_MAX ? 0 : static_cast<int32_t>(pels);
}

// The working descriptor of a device-independent header (positive geometry, RowSize rows, the
// caller's resolution without its flag bits); the status says which size no descriptor can hold.
Status describeHeader(const NyBitmapInfoHeader& h, const ImageDescriptor& caller, ImageDescriptor& image) {
    const frame::DibGeometry geometry = frame::dibGeometry(h.biWidth, h.biHeight, h.biBitCount);
    switch (geometry.fault()) {
    case frame::DibSizeFault::Width:
        return StatusBmpBadWidth;
    case frame::DibSizeFault::RowBytes:
        return StatusBmpBadBytesPerRow;
    case frame::DibSizeFault::Height:
        return StatusBmpBadHeight;
    case frame::DibSizeFault::None:
        break;
    }
    if (bmp::writtenEntries(h.biBitCount) >= 0 && bmp::writtenFileSize(h) < 0) return StatusBmpBadHeight;
    image = frame::dibDescriptor(geometry, h.biPlanes, h.biBitCount, caller);
    return StatusOk;
}

// The header of a caller's packed DIB as the writer takes it: a core header widened, the colour
// table converted to quads, and of a table only the entries that the header says it holds.
Status takeHeader(const uint8_t* packed, HeaderBuffer& out) {
    std::memset(&out, 0, sizeof out);
    NyBitmapInfoHeader& h = out.Header;
    if (bmp::readLe32(packed) == bmp::CoreHeaderSize) {
        h.biSize = bmp::InfoHeaderSize;
        h.biWidth = bmp::readLe16(packed + 4);
        h.biHeight = bmp::readLe16(packed + 6);
        h.biPlanes = bmp::readLe16(packed + 8);
        h.biBitCount = bmp::readLe16(packed + 10);
        if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
            return StatusNotOneBit;
        const int entries = h.biBitCount == 24 ? 0 : 1 << h.biBitCount;
        const uint8_t* triple = packed + bmp::CoreHeaderSize;
        for (int i = 0; i < entries; ++i, triple += 3)
            out.ColourTable[i] = {triple[0], triple[1], triple[2], 0};
        return StatusOk;
    }
    std::memcpy(&h, packed, sizeof h);
    const uint16_t bits = h.biBitCount;
    const bool masks = bits == 16 || bits == 32;
    // Pixels are read as RowSize rows, so a compressed picture cannot be taken.
    if (!(h.biCompression == bmp::BiRgb || (masks && h.biCompression == bmp::BiBitfields)))
        return StatusNotOneBit;
    if (masks) {
        // The masks follow the first 40 bytes (in a longer header they are its own fields); with
        // BI_RGB there are none and the writer puts the default ones.
        if (h.biCompression == bmp::BiBitfields)
            std::memcpy(out.ColourTable, packed + bmp::InfoHeaderSize, 12);
    } else if (bits == 1 || bits == 4 || bits == 8) {
        const uint32_t full = 1u << bits;
        const uint32_t entries = h.biClrUsed != 0 && h.biClrUsed <= full ? h.biClrUsed : full;
        // A palette follows the whole header; the headers longer than 40 bytes that the format
        // knows are the 108- and 124-byte ones.
        const uint32_t at = h.biSize == 108 || h.biSize == 124 ? h.biSize : bmp::InfoHeaderSize;
        std::memcpy(out.ColourTable, packed + at, 4 * std::size_t(entries));
    }
    return StatusOk;
}

// The end of every writing form: Mode's Quiet and reserved bits cleared for the call, the record
// checked, the file written, Mode set back to its low 8 bits.
Status writeRecord(BmpWriteParams& record, const HeaderBuffer& header, const bmp::PixelRows& rows) {
    const uint32_t callerMode = record.Mode;
    record.Mode = callerMode & ~(NY_BMP_MODE_QUIET | NY_BMP_MODE_RESERVED);
    Status status;
    if (!record.FileName)
        status = StatusBmpNoFileName;
    else if (record.Mode != 0)
        status = StatusBmpBadMode;
    else
        status = bmp::writeFile(record.FileName, header, rows);
    record.Mode = callerMode & 0xFF;
    return status;
}

bool reportOn(const ImageDescriptor& caller, const BmpWriteParams& record) {
    return frame::reportWanted(caller) && !(record.Mode & NY_BMP_MODE_QUIET);
}

Status finish(Status status, uint32_t start, bool on) {
    frame::report(bmp::kModuleInfo, status, start, on);
    return status;
}

// Locks the working descriptor's handle when it has no address (the call unlocks it), checks that
// its block holds the rows, and writes.
Status writeLocked(frame::Call& call, BmpWriteParams& record, const HeaderBuffer& header,
                   bmp::PixelRows rows) {
    if (!call.lockPixels()) return StatusLockFailed;
    if (const Status block = frame::checkBlock(call, call.image.Height); block != StatusOk) return block;
    rows.pixels = static_cast<const uint8_t*>(call.image.Pixels);
    rows.stride = call.image.BytesPerRow;
    rows.paper = call.image.PaperIsOne ? 0xFF : 0x00;
    return writeRecord(record, header, rows);
}

Status writePlain(const ImageDescriptor* caller, BmpWriteParams* record) {
    const uint32_t start = platform::tickCount();
    Status status = checkDescriptor(caller);
    if (status == StatusOk && caller->BitsPerPixel != 1) status = StatusNotOneBit;
    if (status == StatusOk && !record) status = StatusNoParameters;
    // The file's width is the row length in pixels, which must fit the header's width field.
    const int64_t fileRow = status == StatusOk ? (int64_t(caller->BytesPerRow) + 3) / 4 * 4 : 0;
    if (status == StatusOk && fileRow * 8 > INT32_MAX) status = StatusBmpBadBytesPerRow;
    if (status != StatusOk) return finish(status, start, false);
    const bool on = reportOn(*caller, *record);

    frame::Call call;
    call.image = *caller;
    call.image.XResolution &= NY_RESOLUTION_MASK;
    HeaderBuffer header{};
    NyBitmapInfoHeader& h = header.Header;
    h.biSize = bmp::InfoHeaderSize;
    h.biWidth = static_cast<int32_t>(fileRow * 8);
    h.biHeight = -caller->Height; // row 0 is the top row
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = pelsPerMetre(call.image.XResolution);
    h.biYPelsPerMeter = pelsPerMetre(call.image.YResolution);
    if (bmp::writtenFileSize(h) < 0) return finish(StatusBmpBadHeight, start, false);
    // A set bit is white exactly when it is paper.
    const NyRgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0};
    header.ColourTable[0] = call.image.PaperIsOne ? black : white;
    header.ColourTable[1] = call.image.PaperIsOne ? white : black;

    bmp::PixelRows rows;
    rows.width = call.image.Width;
    rows.lsbFirst = call.image.LsbFirst != 0;
    return finish(writeLocked(call, *record, header, rows), start, on);
}

Status writeBitmap(const ImageDescriptor* caller, BmpWriteParams* record, NyBitmapHandle bitmap) {
    const uint32_t start = platform::tickCount();
    if (!caller) return finish(StatusNoImage, start, false);
    if (!record) return finish(StatusNoParameters, start, false);
    if (!bitmap) return finish(StatusNoBitmap, start, false);

    // The first query gives the format, the second, with the bit count known, the colour table or
    // the masks.
    HeaderBuffer header{};
    header.Header.biSize = bmp::InfoHeaderSize;
    if (!platform::bitmapToDib(bitmap, 0, 0, nullptr, &header.Header) ||
        !platform::bitmapToDib(bitmap, 0, 0, nullptr, &header.Header))
        return finish(StatusNoBitmap, start, false);
    ImageDescriptor image;
    if (describeHeader(header.Header, *caller, image) != StatusOk || image.Width == 0 || image.Height == 0)
        return finish(StatusNoBitmap, start, false);
    const frame::LockedBlock block(platform::MemMoveable,
                                   std::size_t(image.Height) * std::size_t(image.BytesPerRow));
    if (!block.address()) return finish(StatusNoMemory, start, false);

    Status status = StatusNoBitmap;
    bool on = false;
    if (platform::bitmapToDib(bitmap, 0, uint32_t(image.Height), block.address(), &header.Header) > 0) {
        on = reportOn(*caller, *record);
        frame::Call call;
        call.image = image;
        call.image.Pixels = block.address();
        status = writeLocked(call, *record, header, {});
    }
    return finish(status, start, on);
}

Status writeDib(const ImageDescriptor* caller, BmpWriteParams* record, const void* packed) {
    const uint32_t start = platform::tickCount();
    if (!caller) return finish(StatusNoImage, start, false);
    if (!record) return finish(StatusNoParameters, start, false);
    if (!packed) return finish(StatusBmpNoHeaderBuffer, start, false);
    HeaderBuffer header;
    Status status = takeHeader(static_cast<const uint8_t*>(packed), header);
    frame::Call call;
    if (status == StatusOk) status = describeHeader(header.Header, *caller, call.image);
    call.image.Pixels = caller->Pixels;
    call.image.MemoryHandle = caller->MemoryHandle;
    if (status == StatusOk) status = checkDescriptor(&call.image);
    if (status != StatusOk) return finish(status, start, false);
    const bool on = reportOn(*caller, *record);
    return finish(writeLocked(call, *record, header, {}), start, on);
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL NyBmpWriteInit(BmpWriteParams* record, uint32_t length) {
    return frame::guarded([&] {
        return frame::initRecord(record, length, &kWriteDefaults, sizeof kWriteDefaults,
                                 offsetof(BmpWriteParams, Length));
    });
}

NY_API uint32_t NY_CALL NyBmpWrite(const ImageDescriptor* descriptor, BmpWriteParams* record) {
    return frame::guarded([&] { return writePlain(descriptor, record); });
}

NY_API uint32_t NY_CALL NyBmpWriteBitmap(const ImageDescriptor* descriptor, BmpWriteParams* record,
                                         NyBitmapHandle bitmap) {
    return frame::guarded([&] { return writeBitmap(descriptor, record, bitmap); });
}

NY_API uint32_t NY_CALL NyBmpWriteDIB(const ImageDescriptor* descriptor, BmpWriteParams* record,
                                      const void* header) {
    return frame::guarded([&] { return writeDib(descriptor, record, header); });
}
}
