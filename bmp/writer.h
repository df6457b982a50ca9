// The common BMP file writer that the three writing forms end in.
#pragma once

#include <cstdint>

#include "frame/call.h"
#include "nyvorn/bmp.h"

namespace ny::bmp {

using frame::Status;

// Entries the writer puts behind the information header for a bit count (the three masks of 16
// and 32 bits count as three entries); -1 for a bit count it does not write.
int writtenEntries(uint16_t bitCount);

// Bytes of the file that `header` describes (headers, table, rows); -1 when the bit count is not
// one the writer handles or the file would pass the 4 GB that the file header's size field can say.
int64_t writtenFileSize(const NyBitmapInfoHeader& header);

// The block rows that the writer copies into the file.
struct PixelRows {
    const uint8_t* pixels = nullptr; // block row 0
    int64_t stride = 0;              // bytes per block row; a row shorter than the file's is completed
    uint8_t paper = 0;               // byte of the completion: 0xFF when a set bit is paper
    // 1-bit images written by NyBmpWrite: pixels of a row that belong to the picture (the bits from
    // here to the end of the row are written as paper; -1 writes every bit as it is), and whether
    // the leftmost pixel of a byte is its least significant bit (each byte is then reversed).
    int64_t width = -1;
    bool lsbFirst = false;
};

// Creates `fileName` and writes the file that `header` describes: the file header, the header as
// a 40-byte bottom-up uncompressed (16 and 32 bits: BI_BITFIELDS) header, the colour table or masks
// found in `header` behind its first 40 bytes (for 16 and 32 bits with BI_RGB the default masks),
// and the rows, the bottom row of the picture first. A negative height in `header` means that
// block row 0 is the top row.
Status writeFile(const char* fileName, const HeaderBuffer& header, const PixelRows& rows);

} // namespace ny::bmp
