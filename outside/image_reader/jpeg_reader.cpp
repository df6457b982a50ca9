// JPEG pictures through libjpeg. The library reports a fatal error by calling the error handler,
// which jumps back here; nothing with a destructor lives in this frame between the jump's set-up
// and the jump. A file that ends early or holds damaged data makes the library warn and fill the
// rest with grey; such a file is refused (83), not handed out with made-up rows.
//
// Grey pictures come out at 8 bits with a grey ramp, colour at 24 bits (blue, green, red); the
// resolution comes from the JFIF header when it names one in dots per inch or per centimetre.
// CMYK pictures are not read (87).
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "outside/image_reader/output.h"

namespace ny::image_reader {
namespace {

struct ErrorTrap {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

} // namespace

Status readJpeg(const char* fileName, bool pixels, Output& out) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file) return StatusImageCannotOpen;
    jpeg_decompress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = jumpBack;
    trap.base.output_message = quiet;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return StatusImageDamaged;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info); // print colours, which the reader does not turn into light
        std::fclose(file);
        return StatusImageUnsupported;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    Layout layout;
    layout.width = info.image_width;
    layout.height = info.image_height;
    layout.bitCount = grey ? 8 : 24;
    layout.colours = grey ? 256 : 0;
    const double perInch = info.density_unit == 1 ? 1.0 : info.density_unit == 2 ? 2.54 : 0.0;
    layout.xDpi = info.X_density * perInch;
    layout.yDpi = info.Y_density * perInch;
    Status status = out.begin(layout, pixels);
    if (status == StatusOk && grey) out.greyRamp(256);
    if (status == StatusOk && pixels) {
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out.row(int64_t(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        if (trap.base.num_warnings > 0) status = StatusImageDamaged;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (status == StatusOk && pixels) out.keep();
    return status;
}

} // namespace ny::image_reader
