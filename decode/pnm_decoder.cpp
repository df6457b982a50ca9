// PNM pictures (PBM, PGM, PPM; plain and raw): P1 and P4 become 1-bit (1 is black, which is ink),
// P2 and P5 8-bit grey, P3 and P6 24-bit colour; levels of any maximum up to 65535 are scaled to
// 0-255. The format has no resolution. Before allocating, the file must be long enough for the
// pixels it declares, so a header that lies about its size costs nothing.
#include <cstdio>
#include <vector>

#include "decode/decoders.h"
#include "decode/picture.h"

namespace nyvorn::decode {
namespace {

class PnmSource : public OnePictureFile {
  public:
    using OnePictureFile::OnePictureFile;

    bool next(Picture& picture, std::string& error) override {
        if (!firstCall()) return false;
        std::string problem;
        if (!read(picture, problem)) {
            error = path_ + ": " + problem;
            return false;
        }
        return true;
    }

  private:
    bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    // The next decimal number, after white space and comments; -1 when there is none.
    long long number() {
        int c = std::getc(file_);
        for (;;) {
            if (c == '#')
                while (c != '\n' && c != EOF) c = std::getc(file_);
            else if (isSpace(c))
                c = std::getc(file_);
            else
                break;
        }
        if (c < '0' || c > '9') return -1;
        long long value = 0;
        while (c >= '0' && c <= '9') {
            if (value < 1'000'000'000) value = value * 10 + (c - '0');
            c = std::getc(file_);
        }
        if (c != EOF && !isSpace(c)) std::ungetc(c, file_); // plain PBM digits may touch
        return value;
    }

    // A plain PBM pixel: the next 0 or 1, with or without white space between.
    int bit() {
        for (int c = std::getc(file_);; c = std::getc(file_)) {
            if (c == '0' || c == '1') return c - '0';
            if (c == '#')
                while (c != '\n' && c != EOF) c = std::getc(file_);
            else if (!isSpace(c))
                return -1;
        }
    }

    bool read(Picture& picture, std::string& problem) {
        const int magic0 = std::getc(file_), kind = std::getc(file_) - '0';
        if (magic0 != 'P' || kind < 1 || kind > 6) {
            problem = "not a PNM file";
            return false;
        }
        const long long width = number(), height = number();
        const bool bilevel = kind == 1 || kind == 4;
        const long long maxval = bilevel ? 1 : number();
        if (width < 0 || height < 0 || maxval < 1 || maxval > 65535) {
            problem = "not a readable PNM header";
            return false;
        }
        if (!sizeAllowed(uint64_t(width), uint64_t(height), options_, problem)) return false;
        const int samples = kind == 3 || kind == 6 ? 3 : 1;
        const bool raw = kind >= 4;
        const int sampleBytes = maxval > 255 ? 2 : 1;
        // Raw data starts after one white-space character, which number() has consumed.
        const long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        const long long left = std::ftell(file_) - here;
        std::fseek(file_, here, SEEK_SET);
        const long long rowBytes = bilevel ? (width + 7) / 8 : width * samples * sampleBytes; // raw rows
        const long long needed =
            raw ? rowBytes * height : width * height * samples; // plain: a byte a value at least
        if (left < needed) {
            problem = "the file ends before the " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels it declares";
            return false;
        }
        picture.allocate(int(width), int(height), bilevel ? 1 : samples == 3 ? 24 : 8);
        auto scale = [maxval](long long v) {
            return uint8_t(v >= maxval ? 255 : (v * 255 + maxval / 2) / maxval);
        };
        std::vector<uint8_t> line(std::size_t(raw ? rowBytes : 0));
        for (int y = 0; y < picture.height; ++y) {
            uint8_t* row = picture.row(y);
            if (raw && std::fread(line.data(), 1, line.size(), file_) != line.size()) {
                problem = "the file ends early";
                return false;
            }
            if (bilevel) {
                for (int x = 0; x < picture.width; ++x) {
                    const int b = raw ? line[std::size_t(x / 8)] >> (7 - x % 8) & 1 : bit();
                    if (b < 0) {
                        problem = "a pixel is not 0 or 1";
                        return false;
                    }
                    if (b) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
                continue;
            }
            for (int x = 0; x < picture.width; ++x)
                for (int s = 0; s < samples; ++s) {
                    long long v;
                    if (raw) {
                        const std::size_t at = (std::size_t(x) * samples + s) * sampleBytes;
                        v = sampleBytes == 2 ? line[at] << 8 | line[at + 1] : line[at];
                    } else if ((v = number()) < 0) {
                        problem = "a level is not a number";
                        return false;
                    }
                    // Colour samples come red, green, blue; the picture keeps blue, green, red.
                    row[samples == 3 ? 3 * x + 2 - s : x] = scale(v);
                }
        }
        return true;
    }
};

} // namespace

std::unique_ptr<PictureSource> openPnmFile(const std::string& path, const DecodeOptions& options,
                                           std::string& error) {
    return OnePictureFile::open<PnmSource>(path, options, error);
}

} // namespace nyvorn::decode
