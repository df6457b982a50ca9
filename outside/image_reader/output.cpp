// The header buffer, descriptor and pixel block of a decoded TIFF or PNG picture, laid out as a
// BMP read lays them out, so that every host of the BMP reader takes them unchanged.
#include "outside/image_reader/output.h"

#include <cmath>
#include <cstring>

#include "frame/image.h"
#include "platform/platform.h"

namespace ny::image_reader {
namespace {

constexpr int64_t MaxImageBytes = 0x7FFF'FFFF;

int32_t pelsPerMetre(double dpi) {
    if (!(dpi > 0) || dpi > 1e6) return 0;
    return static_cast<int32_t>(std::lround(dpi * 10000.0 / 254.0));
}

uint32_t dotsPerInch(double dpi) {
    if (!(dpi > 0) || dpi > 1e6) return 0;
    return static_cast<uint32_t>(std::lround(dpi));
}

} // namespace

Output::~Output() {
    if (handle_ && !kept_) {
        platform::memUnlock(handle_);
        platform::memFree(handle_);
        image_.Pixels = nullptr;
        image_.MemoryHandle = nullptr;
    }
}

Status Output::begin(const Layout& layout, bool pixels) {
    if (layout.width <= 0 || layout.height <= 0 || layout.width > MaxImageBytes ||
        layout.height > MaxImageBytes)
        return StatusImageUnsupported;
    stride_ = frame::dibRowBytes(layout.bitCount, layout.width);
    if (stride_ > MaxImageBytes || stride_ * layout.height > MaxImageBytes) return StatusImageUnsupported;
    // The largest image, as for a BMP file: a compressed file of a few bytes can claim gigabytes.
    if (stride_ * layout.height > NY_IMAGE_MAX_BYTES) return StatusImageTooLarge;

    NyBitmapInfoHeader& h = header_.Header;
    h.biSize = sizeof(NyBitmapInfoHeader);
    h.biWidth = static_cast<int32_t>(layout.width);
    h.biHeight = -static_cast<int32_t>(layout.height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(layout.bitCount);
    h.biXPelsPerMeter = pelsPerMetre(layout.xDpi);
    h.biYPelsPerMeter = pelsPerMetre(layout.yDpi);
    h.biClrUsed = layout.bitCount <= 8 ? static_cast<uint32_t>(layout.colours) : 0;

    image_ = ImageDescriptor{};
    image_.Width = h.biWidth;
    image_.Height = static_cast<int32_t>(layout.height);
    image_.BytesPerRow = static_cast<int32_t>(stride_);
    image_.Planes = 1;
    image_.BitsPerPixel = h.biBitCount;
    image_.Rows = static_cast<uint32_t>(layout.height);
    image_.XResolution = dotsPerInch(layout.xDpi);
    image_.YResolution = dotsPerInch(layout.yDpi);
    image_.Size = sizeof(ImageDescriptor);
    image_.PaperIsOne = 1;
    if (!pixels) return StatusOk;

    handle_ = platform::memAlloc(platform::MemMoveable | platform::MemZeroInit,
                                 static_cast<std::size_t>(stride_ * layout.height));
    void* address = handle_ ? platform::memLock(handle_) : nullptr;
    if (!address) {
        if (handle_) platform::memFree(handle_);
        handle_ = nullptr;
        return StatusNoMemory;
    }
    block_ = static_cast<uint8_t*>(address);
    image_.Pixels = address;
    image_.MemoryHandle = handle_;
    return StatusOk;
}

void Output::setColour(int index, uint8_t red, uint8_t green, uint8_t blue) {
    header_.ColourTable[index] = NyRgbQuad{blue, green, red, 0};
}

void Output::greyRamp(int colours) {
    for (int i = 0; i < colours; ++i) {
        const auto v = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
        setColour(i, v, v, v);
    }
}

void Output::settlePolarity() {
    if (image_.BitsPerPixel == 1) image_.PaperIsOne = frame::paperIsOneFromColourTable(header_.ColourTable);
}

} // namespace ny::image_reader
