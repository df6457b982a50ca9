// The writer's driver. It checks the image and the record in a fixed order (the first failure
// is the status), converts the placement area and the module size into pixels, chooses the
// pixel values of dark and light modules, encodes the data, picks the version when asked to,
// places the symbol in its area and paints it. The image is changed only once every check has
// passed, so a failing call leaves it untouched.
//
// Sizes are computed in 64 bits: a module of thousands of pixels, or a version times a large
// module, is simply "too wide" (44) or "too tall" (45) instead of a wrapped number.
#include "driver.h"

#include "codeone_symbol/reed_solomon.h"
#include "codeone_symbol/version_table.h"
#include "context.h"
#include "dib_header.h"
#include "encodation.h"
#include "fill.h"
#include "frame/image.h"
#include "frame/units.h"
#include "painter.h"
#include "palette.h"
#include "platform/platform.h"

#include <cstring>
#include <new>
#include <vector>

namespace ny::codeone {

using frame::Call;
using frame::Status;

namespace {

constexpr uint32_t kFlagAlignRight = NY_C1_ALIGN_RIGHT;
constexpr uint32_t kFlagAlignHCenter = NY_C1_ALIGN_HCENTER;
constexpr uint32_t kFlagAlignBottom = NY_C1_ALIGN_BOTTOM;
constexpr uint32_t kFlagAlignVCenter = NY_C1_ALIGN_VCENTER;
constexpr uint32_t kFlagUseColors = NY_C1_USE_COLORS;
constexpr uint32_t kFlagNoBackground = NY_C1_NO_BACKGROUND;

// The colours and NoBackground are read only when Length covers BarColor.
constexpr uint32_t kColoursOffset = offsetof(CodeOneWriteParams, BarColor);

int32_t imageHeight(const ImageDescriptor& image) {
    return image.Height ? image.Height : int32_t(image.Rows);
}

// a / c rounded half away from zero (c > 0).
int64_t roundedDiv(int64_t a, int64_t c) {
    return a >= 0 ? (a + c / 2) / c : -((-a + c / 2) / c);
}

// The data handle, locked for the call when the record gives no address.
class DataLock {
  public:
    DataLock() = default;
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;
    ~DataLock() {
        if (handle_) platform::memUnlock(handle_);
    }
    const void* lock(NyMemoryHandle handle) {
        const void* address = platform::memLock(handle);
        if (address) {
            handle_ = handle;
            bytes_ = platform::memSize(handle);
        }
        return address;
    }
    bool locked() const { return handle_ != nullptr; }
    std::size_t bytes() const { return bytes_; } // what the locked block holds

  private:
    NyMemoryHandle handle_ = nullptr;
    std::size_t bytes_ = 0;
};

// The message's length: DataLength, or up to the first zero byte when it is 0. Data in a locked
// block must lie inside it (StatusC1DataBlockTooSmall otherwise), so neither the encoder nor the
// search for the zero reads past its end; an address the caller gave has no size to check.
Status messageLength(const void* data, uint32_t dataLength, const DataLock& lock, std::size_t& length) {
    if (!lock.locked()) {
        length = dataLength ? dataLength : std::strlen(static_cast<const char*>(data));
        return StatusOk;
    }
    if (dataLength) {
        if (dataLength > lock.bytes()) return StatusC1DataBlockTooSmall;
        length = dataLength;
        return StatusOk;
    }
    const void* zero = std::memchr(data, 0, lock.bytes());
    if (!zero) return StatusC1DataBlockTooSmall;
    length = std::size_t(static_cast<const uint8_t*>(zero) - static_cast<const uint8_t*>(data));
    return StatusOk;
}

// Shrinks the area to the symbol of `version` and aligns it inside; 44 or 45 when it does not fit.
Status place(Context& r, int version) {
    const VersionInfo& v = versionInfo(version);
    const int64_t needW = int64_t(v.quietWidth()) * r.module, needH = int64_t(v.quietHeight()) * r.module;
    if (needW > r.width) return StatusC1TooWide;
    if (needH > r.height) return StatusC1TooTall;
    const int64_t spareW = r.width - needW, spareH = r.height - needH;
    if (r.flags & kFlagAlignBottom)
        r.top += spareH;
    else if (r.flags & kFlagAlignVCenter)
        r.top += spareH / 2;
    if (r.flags & kFlagAlignRight)
        r.left += spareW;
    else if (r.flags & kFlagAlignHCenter)
        r.left += spareW / 2;
    r.width = needW;
    r.height = needH;
    return StatusOk;
}

// Steps that follow the image checks: record fields, data, version, structured append, module
// size, units, area and, for a fixed version, the symbol's place.
Status prepare(const ImageDescriptor& image, const CodeOneWriteParams& rec, DataLock& lock, Context& r) {
    r.flags = rec.Flags;
    r.version = rec.Version;
    if (rec.Length > kColoursOffset) {
        if (r.flags & kFlagUseColors) {
            r.bar = rec.BarColor;
            r.space = rec.SpaceColor;
        }
        r.noBackground = (r.flags & kFlagNoBackground) && image.BitsPerPixel > 1;
    }

    const void* data = rec.Data;
    if (!data) {
        if (!rec.DataHandle) return StatusC1NoData;
        data = lock.lock(rec.DataHandle);
        if (!data) return StatusC1NoData;
    }
    r.message.data = static_cast<const uint8_t*>(data);
    if (const Status status = messageLength(data, rec.DataLength, lock, r.message.length); status != StatusOk)
        return status;
    r.message.flags = r.flags & (kFlagStructuredAppend | kFlagHeader234 | kFlagByteOnly);
    r.message.append = rec.Append;

    if (r.version != 0 && !isValidVersion(r.version)) return StatusC1BadVersion;

    if ((r.flags & kFlagStructuredAppend) && rec.Append != 0) {
        const uint32_t count = rec.Append >> 8 & 0xFF, position = rec.Append & 0xFF;
        if (count == 0) return StatusC1BadAppend;
        if (count <= 16 && (position < 1 || position > 16)) return StatusC1BadAppend;
        if (count > 16 && (count > 128 || position < 1 || position > 128)) return StatusC1BadAppend;
    }

    const int32_t resX = frame::horizontalResolution(image), resY = frame::verticalResolution(image);
    r.module = roundedDiv(int64_t(rec.ModuleSize) * resX, 1000);
    if (r.module < 5) r.module = 5;

    if (frame::needsResolution(rec.Units) && resX == 0) return frame::StatusNoResolution;
    const int32_t left = frame::toPixels(rec.AreaLeft, rec.Units, resX);
    const int32_t top = frame::toPixels(rec.AreaTop, rec.Units, resY);
    int64_t width = frame::toPixels(rec.AreaWidth, rec.Units, resX);
    int64_t height = frame::toPixels(rec.AreaHeight, rec.Units, resY);

    const int64_t imageW = image.Width, imageH = imageHeight(image);
    if (uint32_t(left) >= uint64_t(imageW)) return StatusC1TooWide;
    if (uint32_t(top) >= uint64_t(imageH)) return StatusC1TooTall;
    if (width == 0 || width > imageW - left) width = imageW - left;
    if (height == 0 || height > imageH - top) height = imageH - top;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;

    return r.version != 0 ? place(r, int(r.version)) : Status(StatusOk);
}

// The pixel values of dark and light modules.
void pixelValues(const Call& call, const Context& r, uint32_t& dark, uint32_t& light) {
    const ImageDescriptor& image = call.image;
    if (image.BitsPerPixel == 1) {
        dark = image.PaperIsOne ? 0 : 1;
        light = 1 - dark;
        return;
    }
    PixelFormat format;
    format.bitsPerPixel = image.BitsPerPixel;
    if (call.form == frame::Form::Dib) {
        const frame::DibHeader d = frame::readDibHeader(call.dib);
        if (d.bits <= 8) frame::dibPalette(d, format.palette);
        if (d.bitFields()) {
            format.masks = true;
            format.redMask = d.mask(0);
            format.greenMask = d.mask(1);
            format.blueMask = d.mask(2);
        }
    } else {
        fixedPalette(image.BitsPerPixel, format.palette);
    }
    dark = pixelValue(format, r.bar);
    light = pixelValue(format, r.space);
}

Status paint(Call& call) {
    const ImageDescriptor& image = call.image;
    Context r;
    DataLock lock;
    Status status = prepare(image, *call.record<const CodeOneWriteParams>(), lock, r);
    if (status != StatusOk) return status;

    Placement p;
    pixelValues(call, r, p.dark, p.light);
    p.noBackground = r.noBackground;

    std::vector<uint8_t> codewords;
    int version = 0;
    if (!encodeMessage(r.message, int(r.version), codewords, &version).ok) return StatusC1DataTooLong;
    if (r.version == 0 && (status = place(r, version)) != StatusOk) return status;
    const VersionInfo& v = versionInfo(version);
    codewords.resize(size_t(v.totalCodewords()));
    addCheckCodewords(codewords.data(), version);

    const int32_t height = imageHeight(image);
    Canvas& c = p.canvas;
    c.bitsPerPixel = image.BitsPerPixel;
    c.height = height;
    c.lsbFirst = image.LsbFirst == 1;
    c.top = static_cast<uint8_t*>(image.Pixels);
    c.step = image.BytesPerRow;
    if (call.form == frame::Form::Dib && frame::readDibHeader(call.dib).bottomUp()) {
        // Row 0 is the top row: the last one in memory.
        c.top += std::ptrdiff_t(height - 1) * c.step;
        c.step = -c.step;
    }
    p.left = int(r.left);
    p.top = int(r.top);
    p.module = int(r.module);
    paintSymbol(p, v, codewords.data());
    return StatusOk;
}

// Units of a size in pixels, rounded up: the smallest value that converts back to at least
// `pixels`, so that an area of that size always holds the symbol.
int32_t sizeInUnits(int64_t pixels, uint32_t units, int32_t res) {
    if (!frame::needsResolution(units)) return int32_t(pixels);
    const int64_t num = units == frame::UnitHundredthsInch ? 100 : 254;
    const int64_t den = units == frame::UnitHundredthsInch ? int64_t(res) : int64_t(res) * 10;
    if (den <= 0) return frame::fromPixels(int32_t(pixels), units, res);
    int64_t v = (pixels * num + den - 1) / den;
    if (v > 0 && frame::toPixels(int32_t(v - 1), units, res) >= pixels) --v;
    return int32_t(v);
}

} // namespace

Status checkImage(Call& call) {
    if (!call.params) return StatusNoParameters;
    ImageDescriptor& image = call.image;
    if (!image.Pixels && !image.MemoryHandle) return StatusNoMemory;
    if (!call.lockPixels()) return StatusNoMemory;
    if (image.Width <= 0) return StatusC1WidthZero;
    if (imageHeight(image) <= 0) return StatusC1HeightZero;
    if (image.BytesPerRow == 0) return StatusC1BytesPerRowZero;
    if (!isSupportedDepth(image.BitsPerPixel)) return StatusC1UnsupportedDepth;
    if (call.form == frame::Form::Dib && !depthSupported(frame::readDibHeader(call.dib)))
        return StatusC1UnsupportedDepth;
    if (image.Planes != 1) return StatusNotOnePlane;
    return frame::checkBlock(call, imageHeight(image));
}

Status writeSymbol(Call& call) {
    // Failures are turned into statuses here, so that the entry still unlocks the image.
    try {
        return paint(call);
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    } catch (...) {
        return StatusInternalError;
    }
}

Status symbolSize(const ImageDescriptor* descriptor, CodeOneWriteParams* record) {
    if (!descriptor) return StatusNoImage;
    if (!record) return StatusNoParameters;
    ImageDescriptor image{};
    image.Width = 65535;
    image.Height = 65535;
    image.Rows = 65535;
    image.BytesPerRow = 8192;
    image.Planes = 1;
    image.BitsPerPixel = 1;
    image.XResolution = descriptor->XResolution & NY_RESOLUTION_MASK;
    image.YResolution = descriptor->YResolution ? descriptor->YResolution : image.XResolution;
    image.Size = sizeof image;

    Context r;
    DataLock lock;
    Status status = prepare(image, *record, lock, r);
    if (status != StatusOk) return status;
    int version = int(r.version);
    if (version == 0) {
        std::vector<uint8_t> codewords;
        if (!encodeMessage(r.message, 0, codewords, &version).ok) return StatusC1DataTooLong;
        if ((status = place(r, version)) != StatusOk) return status;
    }
    record->AreaWidth = sizeInUnits(r.width, record->Units, frame::horizontalResolution(image));
    record->AreaHeight = sizeInUnits(r.height, record->Units, frame::verticalResolution(image));
    return StatusOk;
}

} // namespace ny::codeone
