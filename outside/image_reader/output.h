// The common end of the TIFF and PNG readers: a picture described once (size, depth, colours,
// resolution) becomes the header buffer, the descriptor and a zero-filled pixel block whose rows
// the decoder then fills, top row first.
#pragma once

#include <cstdint>

#include "outside/image_reader/reader.h"

namespace ny::image_reader {

struct Layout {
    int64_t width = 0, height = 0;
    int bitCount = 0;          // 1, 8 or 24
    int colours = 0;           // colour-table entries used (1 and 8 bits)
    double xDpi = 0, yDpi = 0; // 0 when the file names none
};

class Output {
  public:
    Output(ImageDescriptor& image, HeaderBuffer& header) : image_(image), header_(header) {}
    ~Output(); // releases the block unless keep() was called
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Fills the header (negative height: rows top row first) and the descriptor; with `pixels`
    // takes the block. 87 for sizes the descriptor cannot describe, 92 without memory.
    Status begin(const Layout& layout, bool pixels);
    void setColour(int index, uint8_t red, uint8_t green, uint8_t blue);
    // The grey ramp 0..255 over the first `colours` entries.
    void greyRamp(int colours);
    // Fills PaperIsOne from the colour table of a 1-bit picture (after setColour).
    void settlePolarity();

    uint8_t* row(int64_t y) const { return block_ + y * stride_; }
    int64_t stride() const { return stride_; }
    // Hands the block over to the caller's descriptor.
    void keep() { kept_ = true; }

  private:
    ImageDescriptor& image_;
    HeaderBuffer& header_;
    NyMemoryHandle handle_ = nullptr;
    uint8_t* block_ = nullptr;
    int64_t stride_ = 0;
    bool kept_ = false;
};

// TIFF, PNG, JPEG and PNM files through the tool's decoders (decode/picture.h): bilevel TIFF and
// PNG pictures at 1 bit with a set bit white, PBM ones with a set bit black, palettes with their
// colours, grey at 8 bits with a grey ramp, colour at 24 bits; 87 where this build has no decoder
// for the format or the kind of picture, 86 for a picture beyond the pixel limit or the largest
// block, 83 for a damaged file.
Status readDecoded(const char* fileName, bool pixels, Output& out);

} // namespace ny::image_reader
