// BMP pages through the BMP module's exports: read with NyBmpReadDIB (the header keeps the row
// order), written with NyBmpWriteDIB.
#include <cstring>

#include "cli/command.h"
#include "cli/page_files.h"
#include "nyvorn/bmp.h"

namespace nyvorn::cli {
namespace {

uint32_t le32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Scales a masked colour field to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

class BmpSource : public PageSource {
  public:
    explicit BmpSource(std::string path) : path_(std::move(path)) {}

    bool next(Page& page, std::string& error) override {
        if (done_) return false;
        done_ = true;
        ImageDescriptor image;
        HeaderBuffer header;
        const uint32_t status = readBmpFile(path_, image, header);
        if (status != 0) {
            error = path_ + ": Ny1bmp32 status " + std::to_string(status) + " (" +
                    statusMeaning("Ny1bmp32", status) + ")";
            return false;
        }
        convert(image, header, page);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        return true;
    }

  private:
    static void convert(const ImageDescriptor& image, const HeaderBuffer& header, Page& page) {
        const int bits = image.BitsPerPixel;
        const bool grey = bits == 8 && [&] {
            for (const NyRgbQuad& q : header.ColourTable)
                if (q.Red != q.Green || q.Green != q.Blue) return false;
            return true;
        }();
        page.allocate(image.Width, image.Height, bits == 1 ? 1 : grey ? 8 : 24);
        page.xDpi = image.XResolution;
        page.yDpi = image.YResolution;
        const bool bottomUp = header.Header.biHeight > 0;
        const auto* pixels = static_cast<const uint8_t*>(image.Pixels);
        const uint32_t masks[3] = {le32(&header.ColourTable[0]), le32(&header.ColourTable[1]),
                                   le32(&header.ColourTable[2])};
        for (int y = 0; y < image.Height; ++y) {
            const uint8_t* in = pixels + std::size_t(bottomUp ? image.Height - 1 - y : y) * image.BytesPerRow;
            uint8_t* out = page.row(y);
            if (bits == 1) {
                const int used = (image.Width + 7) / 8;
                for (int i = 0; i < used; ++i) out[i] = image.PaperIsOne ? uint8_t(~in[i]) : in[i];
                if (image.Width % 8) out[used - 1] &= uint8_t(0xFF00 >> (image.Width % 8));
                continue;
            }
            for (int x = 0; x < image.Width; ++x) {
                uint8_t bgr[3];
                if (bits <= 8) {
                    const int perByte = 8 / bits;
                    const int index = in[x / perByte] >> (8 - bits * (x % perByte + 1)) & ((1 << bits) - 1);
                    const NyRgbQuad& q = header.ColourTable[index];
                    bgr[0] = q.Blue, bgr[1] = q.Green, bgr[2] = q.Red;
                } else if (bits == 24) {
                    std::memcpy(bgr, in + 3 * x, 3);
                } else {
                    const uint32_t v =
                        bits == 16 ? uint32_t(in[2 * x] | in[2 * x + 1] << 8) : le32(in + 4 * x);
                    bgr[0] = channel(v, masks[2]), bgr[1] = channel(v, masks[1]),
                    bgr[2] = channel(v, masks[0]);
                }
                if (page.bitsPerPixel == 8)
                    out[x] = bgr[0];
                else
                    std::memcpy(out + 3 * x, bgr, 3);
            }
        }
    }

    std::string path_;
    bool done_ = false;
};

class BmpSink : public PageSink {
  public:
    explicit BmpSink(std::string path) : path_(std::move(path)) {}
    // The page as a top-down picture of its own width and depth, written by NyBmpWriteDIB.
    bool write(const Page& page, std::string& error) override {
        if (written_) {
            error = path_ + ": a BMP file holds one page";
            return false;
        }
        HeaderBuffer header{};
        NyBitmapInfoHeader& h = header.Header;
        h.biSize = sizeof h;
        h.biWidth = page.width;
        h.biHeight = -page.height;
        h.biPlanes = 1;
        h.biBitCount = uint16_t(page.bitsPerPixel);
        h.biXPelsPerMeter = int32_t((page.xDpi * 10000 + 127) / 254);
        h.biYPelsPerMeter = int32_t(((page.yDpi ? page.yDpi : page.xDpi) * 10000 + 127) / 254);
        if (page.bitsPerPixel == 1) {
            // A set bit is ink: entry 1 black, entry 0 white.
            header.ColourTable[0] = {255, 255, 255, 0};
            header.ColourTable[1] = {0, 0, 0, 0};
            h.biClrUsed = 2;
        } else if (page.bitsPerPixel == 8) {
            for (int i = 0; i < 256; ++i) header.ColourTable[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            h.biClrUsed = 256;
        }
        ImageDescriptor d{};
        d.Size = sizeof d;
        d.Width = page.width;
        d.Height = page.height;
        d.Rows = uint32_t(page.height);
        d.BytesPerRow = page.stride;
        d.Planes = 1;
        d.BitsPerPixel = uint16_t(page.bitsPerPixel);
        d.Pixels = const_cast<uint8_t*>(page.pixels.data());
        d.XResolution = page.xDpi | NY_QUIET;
        d.YResolution = page.yDpi;
        BmpWriteParams record;
        NyBmpWriteInit(&record, sizeof record);
        record.FileName = path_.c_str();
        record.Mode = NY_BMP_MODE_QUIET;
        const uint32_t status = NyBmpWriteDIB(&d, &record, &header);
        if (status != 0) {
            error = path_ + ": Ny1bmp32 status " + std::to_string(status) + " (" +
                    statusMeaning("Ny1bmp32", status) + ")";
            return false;
        }
        written_ = true;
        return true;
    }
    bool close(std::string&) override { return true; }

  private:
    std::string path_;
    bool written_ = false;
};

} // namespace

uint32_t readBmpFile(const std::string& path, ImageDescriptor& image, HeaderBuffer& header) {
    BmpReadParams record;
    NyBmpReadInit(&record, sizeof record);
    record.FileName = path.c_str();
    record.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    return NyBmpReadDIB(&image, &record, &header);
}

std::unique_ptr<PageSource> openBmpSource(const std::string& path, std::string&) {
    return std::make_unique<BmpSource>(path);
}

std::unique_ptr<PageSink> createBmpSink(const std::string& path, std::string&) {
    return std::make_unique<BmpSink>(path);
}

} // namespace nyvorn::cli
