// CCITT group 4 data of a 1-bit page, made by libtiff's coder into a file held in memory and read
// back as its one strip: the same bytes a group 4 TIFF strip of the page holds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

#include "cli/page_files.h"
#include "decode/decoders.h"

namespace nyvorn::cli {
namespace {

// A growing byte buffer that libtiff writes a file into.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
};

tmsize_t memRead(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    const uint64_t n =
        m->at >= m->bytes.size() ? 0 : std::min<uint64_t>(uint64_t(size), m->bytes.size() - m->at);
    std::memcpy(data, m->bytes.data() + m->at, n);
    m->at += n;
    return tmsize_t(n);
}
tmsize_t memWrite(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    if (m->at + uint64_t(size) > m->bytes.size()) m->bytes.resize(m->at + uint64_t(size));
    std::memcpy(m->bytes.data() + m->at, data, std::size_t(size));
    m->at += uint64_t(size);
    return size;
}
toff_t memSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : m->bytes.size() + offset;
    return m->at;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

bool group4Data(const Page& page, std::vector<uint8_t>& out) {
    decode::installTiffHandlers();
    MemoryFile file;
    TIFF* tif =
        TIFFClientOpen("page", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    bool ok = true;
    for (int y = 0; ok && y < page.height; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(page.row(y)), uint32_t(y), 0) >= 0;
    TIFFClose(tif);
    if (!ok) return false;
    // Read back as a file: its one strip is the page's group 4 data.
    file.at = 0;
    tif = TIFFClientOpen("page", "r", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tif) return false;
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    out.resize(size > 0 ? std::size_t(size) : 0);
    ok = size > 0 && TIFFReadRawStrip(tif, 0, out.data(), size) == size;
    TIFFClose(tif);
    return ok;
}

bool wantsGroup4(FileFormat format, const SinkOptions& options, const Page& page) {
    return page.bitsPerPixel == 1 &&
           (format == FileFormat::Pdf ||
            (format == FileFormat::Tiff && !options.tiffUncompressed && !options.tiffMinIsBlack));
}

} // namespace nyvorn::cli
