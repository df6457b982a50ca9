// JPEG pictures through libjpeg: grey ones 8-bit, colour ones 24-bit, decoded straight into the
// picture's rows in blue-green-red order. When the caller needs only grey levels, colour pictures
// are decoded to their luminance, which skips the colour conversion and two thirds of the writing.
// CMYK pictures (Adobe's inverted convention) are converted to colour. The resolution comes from
// the JFIF density.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "decode/decoders.h"
#include "decode/picture.h"

namespace nyvorn::decode {
namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}
void onOutput(j_common_ptr) {} // warnings are not printed

// The fewest bits the entropy-coded data of the picture can take, from its blocks (each
// component's own, after the header is read). With Huffman codes every block of every component
// costs a DC code of at least one bit and, in a sequential file, an end-of-block code of at least
// one more; a progressive file codes each block once in its first DC scan. Arithmetic coding has no
// such floor: a run of blank blocks costs a small fraction of a bit each, the coder drops its final
// zero bytes and the decoder reads zeros past them, so 0 (no bound).
uint64_t leastCodedBits(const jpeg_decompress_struct& info) {
    if (info.arith_code) return 0;
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks * (info.progressive_mode ? 1 : 2);
}

// Whether the scans of a progressive file gave every coefficient of every component down to its
// last bit (libjpeg's coef_bits: -1 before a coefficient's first scan, then the bit position it has
// reached). Encoders send them all; a file that stops short between two scans lost its end, even
// when an end marker was written after what remains.
bool everyCoefficientComplete(const jpeg_decompress_struct& info) {
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0) return false;
    return true;
}

class JpegSource : public OnePictureFile {
  public:
    using OnePictureFile::OnePictureFile;

    bool next(Picture& picture, std::string& error) override {
        if (!firstCall()) return false;
        jpeg_decompress_struct info{};
        JpegErrors errors;
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = onError;
        errors.manager.output_message = onOutput;
        std::vector<uint8_t> cmyk;
        std::string refusal;
        if (setjmp(errors.jump)) {
            jpeg_destroy_decompress(&info);
            error = path_ + ": " +
                    (!refusal.empty() ? refusal
                                      : std::string("not a readable JPEG file (") + errors.message + ")");
            return false;
        }
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file_);
        jpeg_read_header(&info, TRUE);
        // A file that declares more blocks than its data can code is refused before the memory is
        // taken (a progressive file's coefficients are buffered whole by libjpeg while it reads).
        std::error_code ec;
        const uint64_t fileBytes = std::filesystem::file_size(path_, ec);
        const uint64_t leastBits = leastCodedBits(info);
        if (!sizeAllowed(info.image_width, info.image_height, options_, refusal) ||
            (!ec && leastBits && !dataSufficient(fileBytes, leastBits, 8, refusal))) {
            jpeg_destroy_decompress(&info);
            error = path_ + ": " + refusal;
            return false;
        }
        const bool cmykInput = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        const bool grey = info.jpeg_color_space == JCS_GRAYSCALE ||
                          (options_.greyIsEnough && info.jpeg_color_space == JCS_YCbCr);
        info.out_color_space = grey ? JCS_GRAYSCALE : cmykInput ? JCS_CMYK : JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        // A progressive file is read whole by now: every coefficient must have had its last bit.
        if (info.progressive_mode && !everyCoefficientComplete(info)) {
            jpeg_destroy_decompress(&info);
            error = path_ + ": the JPEG data ends before its last scan";
            return false;
        }
        picture.allocate(int(info.output_width), int(info.output_height), grey ? 8 : 24);
        if (cmykInput) cmyk.resize(4 * std::size_t(info.output_width));
        const bool inverted = info.saw_Adobe_marker;
        while (info.output_scanline < info.output_height) {
            uint8_t* row = picture.row(int(info.output_scanline));
            JSAMPROW target = cmykInput ? cmyk.data() : row;
            if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
            if (!cmykInput) continue;
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const uint8_t* p = &cmyk[4 * x];
                // Adobe's files store 255 - ink; with black k, each primary is (255 - c)(255 - k).
                const unsigned k = inverted ? p[3] : 255u - p[3];
                auto primary = [&](uint8_t c) { return uint8_t((inverted ? c : 255u - c) * k / 255); };
                row[3 * x] = primary(p[2]), row[3 * x + 1] = primary(p[1]), row[3 * x + 2] = primary(p[0]);
            }
        }
        // libjpeg fills what it could not decode with grey and only warns (data that end early,
        // damaged entropy codes): such a page is refused, not handed out with made-up rows.
        if (info.output_scanline < info.output_height || errors.manager.num_warnings > 0) {
            jpeg_destroy_decompress(&info);
            error = path_ + ": the JPEG data ends early or is damaged";
            return false;
        }
        if (info.density_unit == 1 || info.density_unit == 2) {
            const double scale = info.density_unit == 2 ? 2.54 : 1;
            picture.xDpi = uint32_t(std::lround(info.X_density * scale));
            picture.yDpi = uint32_t(std::lround(info.Y_density * scale));
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return true;
    }
};

} // namespace

std::unique_ptr<PictureSource> openJpegFile(const std::string& path, const DecodeOptions& options,
                                            std::string& error) {
    return OnePictureFile::open<JpegSource>(path, options, error);
}

} // namespace nyvorn::decode
