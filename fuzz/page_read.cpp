// fuzz-libs: ny_decode ny_binarize
// The page decoders (TIFF, PNG, JPEG, PNM, recognised by their first bytes) on the input as a
// file, with a pixel limit chosen by the input's last byte, and every picture they give through
// the binarizer's methods. A picture must hold every row its size claims; the limit must hold.
#include <algorithm>

#include "binarize/binarize.h"
#include "decode/picture.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace d = nyvorn::decode;
    namespace b = nyvorn::binarize;
    const std::string& file = ny::fuzz::inputFile(data, size);
    const uint8_t selector = size ? data[size - 1] : 0;
    d::DecodeOptions options;
    options.maxPixels = uint64_t(1) << (12 + selector % 12); // 4 thousand to 8 million
    options.greyIsEnough = selector & 16;
    const d::Format format = d::sniff(data, size);
    std::string error;
    auto source = d::openPictureFile(file, format, options, error);
    if (!source) return 0;
    d::Picture picture;
    for (int pages = 0; pages < 4 && source->next(picture, error); ++pages) {
        const uint64_t pixels = uint64_t(picture.width) * uint64_t(picture.height);
        if (pixels == 0 || pixels > options.maxPixels) __builtin_trap();
        if (picture.pixels.size() < std::size_t(picture.stride) * std::size_t(picture.height)) __builtin_trap();
        if (picture.bitsPerPixel == 1) continue;
        const int stride = d::Picture::strideFor(picture.width, 1);
        std::vector<uint8_t> bits(std::size_t(stride) * picture.height);
        b::Options o;
        o.method = selector & 32 ? b::Method::Otsu : b::Method::Adaptive;
        o.windowPixels = selector & 64 ? 1 + selector % 7 : 0;
        b::binarize({picture.pixels.data(), picture.width, picture.height, picture.stride, picture.bitsPerPixel,
                     picture.xDpi, picture.yDpi},
                    bits.data(), stride, o);
    }
    return 0;
}
