// nyvorn deskew IN.bmp OUT.bmp: measures how far a 1-bit page is turned, straightens it (and
// registers it, when asked) with NySkew32, and writes the result as a 1-bit BMP file.
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "nyvorn/bmp.h"
#include "nyvorn/skew.h"

namespace nyvorn::cli {
namespace {

struct Options {
    std::string in, out;
    bool detectOnly = false;
    std::vector<int32_t> skew;   // given pair instead of measuring
    std::vector<int32_t> target; // registration point
    std::string method = "lines";
    std::string shear = "both";
    std::string units = "px";
    std::string searchUnits = "in100";
    uint32_t margin = 0, searchWidth = 400;
    bool report = false;
};

const std::map<std::string, uint8_t> unitCodes = {{"px", 0}, {"in100", 1}, {"mm", 2}};

void put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v)), f.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& f, uint32_t v) {
    put16(f, v), put16(f, v >> 16);
}

// The picture as a BMP file: the header and colour table as read, the rows in the same order.
bool writeBmp(const std::string& file, const HeaderBuffer& header, const ImageDescriptor& image) {
    const uint32_t rows = uint32_t(image.Height), stride = uint32_t(image.BytesPerRow);
    const uint32_t tableBytes = 2 * 4, offBits = 14 + 40 + tableBytes, imageBytes = rows * stride;
    std::vector<uint8_t> f;
    f.push_back('B'), f.push_back('M');
    put32(f, offBits + imageBytes), put32(f, 0), put32(f, offBits);
    NyBitmapInfoHeader h = header.Header;
    h.biSize = 40, h.biCompression = 0, h.biSizeImage = imageBytes, h.biClrUsed = 2, h.biClrImportant = 0;
    const auto* hp = reinterpret_cast<const uint8_t*>(&h);
    f.insert(f.end(), hp, hp + 40);
    const auto* table = reinterpret_cast<const uint8_t*>(header.ColourTable);
    f.insert(f.end(), table, table + tableBytes);
    const auto* pixels = static_cast<const uint8_t*>(image.Pixels);
    f.insert(f.end(), pixels, pixels + imageBytes);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    return bool(out);
}

int runDeskew(const Options& o) {
    BmpReadParams read;
    NyBmpReadInit(&read, sizeof read);
    read.FileName = o.in.c_str();
    read.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
    ImageDescriptor image;
    HeaderBuffer header;
    uint32_t status = NyBmpReadDIB(&image, &read, &header);
    if (status != 0) {
        reportStatus(o.in, "Ny1bmp32", status);
        return ExitFailed;
    }
    if (image.BitsPerPixel != 1) {
        std::fprintf(stderr, "nyvorn: %s: deskew needs a 1-bit picture, this one has %u bits per pixel\n",
                     o.in.c_str(), image.BitsPerPixel);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        return ExitFailed;
    }

    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Units = unitCodes.at(o.units);
    p.SearchUnits = unitCodes.at(o.searchUnits);
    p.Margin = o.margin;
    p.SearchWidth = o.searchWidth;
    p.Method = o.method == "margin" ? NY_SKEW_METHOD_MARGIN : NY_SKEW_METHOD_LINES;
    p.ShearMode = o.shear == "horizontal" ? NY_SKEW_SHEAR_HORIZONTAL
                  : o.shear == "vertical" ? NY_SKEW_SHEAR_VERTICAL
                                          : NY_SKEW_SHEAR_BOTH;
    uint8_t operations = o.skew.empty() ? NY_SKEW_DETECT : 0;
    if (!o.detectOnly) operations |= NY_SKEW_STRAIGHTEN;
    if (!o.target.empty()) {
        operations |= NY_SKEW_REGISTER;
        p.TargetX = o.target[0], p.TargetY = o.target[1];
    }
    if (!o.skew.empty()) p.SkewDx = o.skew[0], p.SkewDy = o.skew[1];
    p.Operations = operations;
    if (!o.report) image.XResolution |= NY_QUIET;

    status = NySkewDIB32(&image, &p, &header);
    if (status != 0) {
        reportStatus(o.in, "NySkew32", status);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        return ExitFailed;
    }
    if (operations & NY_SKEW_DETECT) {
        const double degrees = -std::atan2(double(p.SkewDx), double(p.SkewDy)) * 180.0 / std::numbers::pi;
        std::printf("%s: skew %d, %d (%s): %.3f degrees %s\n", o.in.c_str(), p.SkewDx, p.SkewDy,
                    o.units.c_str(), std::fabs(degrees),
                    degrees > 0   ? "clockwise"
                    : degrees < 0 ? "counter-clockwise"
                                  : "(level)");
    }
    int code = ExitOk;
    if (!o.detectOnly) {
        if (!writeBmp(o.out, header, image)) {
            std::fprintf(stderr, "nyvorn: %s: cannot write the file\n", o.out.c_str());
            code = ExitFailed;
        }
    }
    NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
    return code;
}

const bool registered =
    registerCommand("deskew", "Measure the skew of a 1-bit page and straighten it", [](CLI::App& app) {
        auto o = std::make_shared<Options>();
        app.add_option("in", o->in, "1-bit BMP file to read")->required()->check(CLI::ExistingFile);
        app.add_option("out", o->out, "BMP file to write (not needed with --detect-only)");
        app.add_flag("--detect-only", o->detectOnly, "Only measure and print the skew; write nothing");
        app.add_option("--method", o->method, "How to measure: lines (text lines) or margin (left margin)")
            ->check(CLI::IsMember({"lines", "margin"}));
        app.add_option("--skew", o->skew, "Straighten by this pair DX,DY instead of measuring")
            ->delimiter(',')
            ->expected(2);
        app.add_option("--register", o->target, "Move the content's top-left corner to X,Y")
            ->delimiter(',')
            ->expected(2);
        app.add_option("--units", o->units, "Unit of --skew, --register and the printed pair: px, in100, mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}));
        app.add_option("--shear", o->shear, "Shears to apply: both, horizontal or vertical")
            ->check(CLI::IsMember({"both", "horizontal", "vertical"}));
        app.add_option("--margin", o->margin, "Border distance that the margin search and registration skip");
        app.add_option("--search-width", o->searchWidth, "Width of the band searched for the left margin");
        app.add_option("--search-units", o->searchUnits, "Unit of --margin and --search-width: px, in100, mm")
            ->check(CLI::IsMember({"px", "in100", "mm"}));
        app.add_flag("--report", o->report, "Show the module's report box");
        return [o] {
            if (!o->detectOnly && o->out.empty()) {
                std::fprintf(stderr, "nyvorn deskew: an output file is needed (or --detect-only)\n");
                return ExitUsage;
            }
            return runDeskew(*o);
        };
    });

} // namespace
} // namespace nyvorn::cli
