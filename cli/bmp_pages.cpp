// BMP pages through the BMP module's exports: read with NyBmpReadDIB (the header keeps the row
// order), written with NyBmpWriteDIB. A 16- or 32-bit picture whose header (56 bytes or longer, the
// V4 and V5 headers) has an alpha mask is composited over white paper, as the other formats' alpha
// is; the module hands out the three colour masks only, so the alpha mask is read from the file.
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "cli/page_files.h"
#include "decode/alpha.h"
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

// The alpha mask of the file's information header; 0 when the header is shorter than the mask's
// place (52 bytes into it) or the mask overlaps a colour mask.
uint32_t alphaMask(const std::string& path, const uint32_t colourMasks[3]) {
    uint8_t head[14 + 56];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read || le32(head + 14) < 56) return 0;
    const uint32_t mask = le32(head + 14 + 52);
    return mask & (colourMasks[0] | colourMasks[1] | colourMasks[2]) ? 0 : mask;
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
        convert(image, header, page, path_);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        return true;
    }

  private:
    static void convert(const ImageDescriptor& image, const HeaderBuffer& header, Page& page,
                        const std::string& path) {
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
        const uint32_t alpha = bits == 16 || bits == 32 ? visibleAlpha(image, alphaMask(path, masks)) : 0;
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
                    if (alpha) {
                        const uint8_t a = channel(v, alpha);
                        for (uint8_t& c : bgr) c = decode::overWhite(c, a);
                    }
                }
                if (page.bitsPerPixel == 8)
                    out[x] = bgr[0];
                else
                    std::memcpy(out + 3 * x, bgr, 3);
            }
        }
    }

    // `mask`, or 0 when no pixel has any alpha under it: writers that declare an alpha mask and
    // leave its bits clear mean an opaque picture, not an empty page.
    static uint32_t visibleAlpha(const ImageDescriptor& image, uint32_t mask) {
        if (!mask) return 0;
        const auto* pixels = static_cast<const uint8_t*>(image.Pixels);
        const int bytes = image.BitsPerPixel / 8;
        for (int y = 0; y < image.Height; ++y) {
            const uint8_t* row = pixels + std::size_t(y) * image.BytesPerRow;
            for (int x = 0; x < image.Width; ++x) {
                const uint32_t v =
                    bytes == 2 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8) : le32(row + 4 * x);
                if (v & mask) return mask;
            }
        }
        return 0;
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
