// Writes the standard page (or a smaller one) as a 1-bit BMP file: the bundled sample page and
// the pages of end-to-end runs come from here.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/page_generator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_page OUT.bmp [skew-degrees] [seed] [width height]\n");
        return 2;
    }
    ny::bench::PageOptions options;
    if (argc > 2) options.skewDegrees = std::atof(argv[2]);
    if (argc > 3) options.seed = uint32_t(std::atoi(argv[3]));
    if (argc > 5) options.width = std::atoi(argv[4]), options.height = std::atoi(argv[5]);
    const auto bytes = ny::bench::bmpFile1(ny::bench::makePage(options));
    std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 0;
}
