// bench-libs: ny_binarize ny_decode ny_quality
// bench_binarize: the binarizer beside Leptonica's pixSauvolaBinarize and pixOtsuAdaptiveThreshold,
// in the same run.
//
// Quality: truth pages of every content kind (bench/quality/truth_page.h) at 300 dpi are rendered
// to grey as a phone or a copier would give them: ink on paper, blurred (a 3 x 3 kernel close to a
// Gaussian of 0.8 pixel), lit unevenly (from 100 % at the top left corner to 45 % at the bottom
// right), with noise (a standard deviation of 6 levels) and JPEG compression at quality 75; half the
// pages have faint print (ink at 55 % of the paper's level instead of 10 %). Each method's 1-bit
// result is scored against the truth ink: pixel errors (ink missed plus ink added), and text
// components broken (less than half left, or in more than one piece) or merged (one output
// component holding text of two or more of the truth's ink components, so that words joined by
// an underline count as joined already); the dots of halftone photos are not counted as text.
//
// Speed: each method on an A4 grey page at 300 dpi (the median of --runs runs), and a colour JPEG
// page decoded and binarized by us beside libjpeg-turbo decoding it alone.
//
// --crops DIR writes, for the grey and colour files of the scans folder (--scans, by default
// ../shared/fixtures/scans), our result beside pixSauvolaBinarize's and pixOtsuAdaptiveThreshold's
// as PNG files (whole page and a crop), to look at.
// BENCH_BINARIZE_DUMP=DIR writes our result of each quality page there.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/pix.h"
#include "bench/quality/grey_page.h"
#include "bench/quality/truth_page.h"
#include "binarize/binarize.h"
#include "decode/picture.h"

namespace {

using namespace ny::quality;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

PIX* greyPix(const Grey& g) {
    PIX* pix = pixCreate(g.width, g.height, 8);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) pixSetPixel(pix, x, y, g.pixels[std::size_t(y) * g.width + x]);
    return pix;
}

// Our 1-bit layout (stride `stride`) from a 1-bit PIX (1 is black, as in ours).
std::vector<uint8_t> bitsOfPix(PIX* pix, int stride) {
    const int height = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    std::vector<uint8_t> bits(std::size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int w = 0; w < wpl && 4 * w + 3 < stride; ++w) {
            const l_uint32 v = data[std::size_t(y) * wpl + w];
            uint8_t* row = bits.data() + std::size_t(y) * stride + 4 * w;
            row[0] = uint8_t(v >> 24), row[1] = uint8_t(v >> 16), row[2] = uint8_t(v >> 8),
            row[3] = uint8_t(v);
        }
    return bits;
}

// The three methods, each giving our 1-bit layout at the truth page's stride.
struct Method {
    const char* name;
    std::function<std::vector<uint8_t>(const Grey&, PIX*, int stride, uint32_t dpi)> run;
};

// Our options as run (--k and --window change them, for tuning).
nyvorn::binarize::Options tuned;

std::vector<uint8_t> ours(const Grey& g, int stride, uint32_t dpi, nyvorn::binarize::Method m) {
    std::vector<uint8_t> bits(std::size_t(stride) * g.height);
    nyvorn::binarize::Options options = tuned;
    options.method = m;
    nyvorn::binarize::binarize({g.pixels.data(), g.width, g.height, g.width, 8, dpi, dpi}, bits.data(),
                               stride, options);
    return bits;
}

// Leptonica's Sauvola with the same window as ours (half-width 23 at 300 dpi) and its usual factor.
int sauvolaHalf(uint32_t dpi) {
    return int(std::lround(nyvorn::binarize::DefaultWindowMm * dpi / 25.4 / 2));
}

std::vector<Method> methods() {
    return {
        {"nyvorn adaptive",
         [](const Grey& g, PIX*, int stride, uint32_t dpi) {
             return ours(g, stride, dpi, nyvorn::binarize::Method::Adaptive);
         }},
        {"pixSauvolaBinarize",
         [](const Grey&, PIX* pix, int stride, uint32_t dpi) {
             PIX* out = nullptr;
             pixSauvolaBinarize(pix, sauvolaHalf(dpi), 0.34f, 1, nullptr, nullptr, nullptr, &out);
             auto bits = bitsOfPix(out, stride);
             pixDestroy(&out);
             return bits;
         }},
        {"pixOtsuAdaptiveThreshold",
         [](const Grey&, PIX* pix, int stride, uint32_t dpi) {
             // Tiles of half an inch, thresholds smoothed over their neighbours.
             PIX* out = nullptr;
             const int tile = int(dpi / 2);
             pixOtsuAdaptiveThreshold(pix, tile, tile, 2, 2, 0.1f, nullptr, &out);
             auto bits = bitsOfPix(out, stride);
             pixDestroy(&out);
             return bits;
         }},
        {"nyvorn otsu (global)",
         [](const Grey& g, PIX*, int stride, uint32_t dpi) {
             return ours(g, stride, dpi, nyvorn::binarize::Method::Otsu);
         }},
    };
}

// `kinds`: the kinds' names with commas between; empty: all.
void qualityTable(int seeds, const std::string& kinds) {
    const auto list = methods();
    std::vector<BinarizationScore> total(list.size());
    std::printf("## Quality: grey renderings of truth pages at 300 dpi (uneven light 45-100 %%, blur, noise, "
                "JPEG 75)\n\n");
    std::printf(
        "| page | print | method | pixel errors | of truth ink | text components | broken | merged | ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int kind = 0; kind < kindCount; ++kind)
        for (int seed = 1;
             seed <= seeds && (kinds.empty() || kinds.find(kindName(Kind(kind))) != std::string::npos);
             ++seed)
            for (bool faint : {false, true}) {
                TruthOptions options;
                options.kind = Kind(kind);
                options.seed = uint32_t(seed);
                options.specks = false;
                const TruthPage truth = makeTruthPage(options);
                GreyOptions look;
                look.faint = faint, look.seed = uint32_t(seed * 31 + kind);
                const Grey grey = renderGrey(truth, look);
                PIX* pix = greyPix(grey);
                for (std::size_t m = 0; m < list.size(); ++m) {
                    const auto start = Clock::now();
                    const auto bits = list[m].run(grey, pix, truth.page.stride, 300);
                    const double ms = msSince(start);
                    BinarizationScore s = scoreBinarization(truth, bits);
                    if (const char* dump = std::getenv("BENCH_BINARIZE_DUMP"); dump && m == 0) {
                        PIX* out = ny::bench::pixOf(bits.data(), truth.page.width, truth.page.height,
                                                    truth.page.stride);
                        const std::string name =
                            std::string(dump) + "/" + kindName(Kind(kind)) + (faint ? "-faint" : "") + ".png";
                        pixWrite(name.c_str(), out, IFF_PNG);
                        pixDestroy(&out);
                    }
                    s.ms = ms;
                    total[m].add(s);
                    std::printf("| %s %d | %s | %s | %llu | %.2f %% | %llu | %llu | %llu | %.0f |\n",
                                kindName(Kind(kind)), seed, faint ? "faint" : "normal", list[m].name,
                                (unsigned long long)(s.missed + s.added),
                                100.0 * double(s.missed + s.added) /
                                    double(std::max<uint64_t>(1, s.truthInk)),
                                (unsigned long long)s.components, (unsigned long long)s.broken,
                                (unsigned long long)s.merged, ms);
                }
                pixDestroy(&pix);
            }
    std::printf("\n| all pages | method | pixel errors | of truth ink | missed | added | broken | merged | "
                "broken + merged |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t m = 0; m < list.size(); ++m) {
        const BinarizationScore& s = total[m];
        std::printf("| %llu components | %s | %llu | %.2f %% | %llu | %llu | %llu | %llu | %llu |\n",
                    (unsigned long long)s.components, list[m].name, (unsigned long long)(s.missed + s.added),
                    100.0 * double(s.missed + s.added) / double(std::max<uint64_t>(1, s.truthInk)),
                    (unsigned long long)s.missed, (unsigned long long)s.added, (unsigned long long)s.broken,
                    (unsigned long long)s.merged, (unsigned long long)(s.broken + s.merged));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void speedTable(int runs) {
    TruthOptions options;
    options.kind = Kind::Book;
    const TruthPage truth = makeTruthPage(options);
    GreyOptions look;
    look.seed = 7;
    const Grey grey = renderGrey(truth, look);
    PIX* pix = greyPix(grey);
    std::printf("\n## Speed: A4 grey page at 300 dpi (%d x %d), median of %d runs\n\n", grey.width,
                grey.height, runs);
    std::printf("| method | ms |\n|---|---|\n");
    for (const Method& m : methods()) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            m.run(grey, pix, truth.page.stride, 300);
            times.push_back(msSince(start));
        }
        std::printf("| %s | %.1f |\n", m.name, median(times));
    }
    pixDestroy(&pix);

    // A colour JPEG page: the grey rendering tinted (dark blue print on cream paper).
    std::vector<uint8_t> rgb(grey.pixels.size() * 3);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        const int v = grey.pixels[i];
        rgb[3 * i] = uint8_t(v), rgb[3 * i + 1] = uint8_t(v * 0.97),
                rgb[3 * i + 2] = uint8_t(std::min(255, v / 2 + 60));
    }
    const std::vector<uint8_t> jpeg = jpegBytes(rgb.data(), grey.width, grey.height, 3, 90);
    const std::string path = (std::filesystem::temp_directory_path() / "bench_binarize_page.jpg").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
    }
    std::vector<double> alone, greyAlone, together;
    std::vector<uint8_t> scratch;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        jpegDecode(jpeg, 3, scratch);
        alone.push_back(msSince(start));
        start = Clock::now();
        jpegDecode(jpeg, 1, scratch);
        greyAlone.push_back(msSince(start));
        start = Clock::now();
        std::string error;
        auto source = nyvorn::decode::openPictureFile(path, nyvorn::decode::Format::Jpeg,
                                                      {nyvorn::decode::DefaultMaxPixels, true}, error);
        nyvorn::decode::Picture picture;
        source->next(picture, error);
        std::vector<uint8_t> bits(std::size_t(nyvorn::decode::Picture::strideFor(picture.width, 1)) *
                                  picture.height);
        nyvorn::binarize::binarize({picture.pixels.data(), picture.width, picture.height, picture.stride,
                                    picture.bitsPerPixel, picture.xDpi, picture.yDpi},
                                   bits.data(), nyvorn::decode::Picture::strideFor(picture.width, 1), {});
        together.push_back(msSince(start));
    }
    std::remove(path.c_str());
    std::printf("\n## Speed: a colour JPEG page (A4, 300 dpi, quality 90, %zu bytes), median of %d runs\n\n",
                jpeg.size(), runs);
    std::printf("| step | ms |\n|---|---|\n");
    std::printf("| libjpeg-turbo alone, decoded to RGB | %.1f |\n", median(alone));
    std::printf("| libjpeg-turbo alone, decoded to grey | %.1f |\n", median(greyAlone));
    std::printf("| nyvorn: file read, decoded and binarized (auto) | %.1f |\n", median(together));
}

// Pictures of one size side by side, 8 pixels apart with a 2-pixel black bar between, as a PNG.
void writeSideBySide(const std::vector<PIX*>& panels, const std::string& path) {
    const int w = pixGetWidth(panels[0]), h = pixGetHeight(panels[0]), n = int(panels.size());
    PIX* all = pixCreate(n * w + (n - 1) * 8, h, 1);
    for (int i = 0; i < n; ++i) {
        pixRasterop(all, i * (w + 8), 0, w, h, PIX_SRC, panels[i], 0, 0);
        if (i > 0) pixRasterop(all, i * (w + 8) - 5, 0, 2, h, PIX_SET, nullptr, 0, 0);
    }
    pixWrite(path.c_str(), all, IFF_PNG);
    pixDestroy(&all);
}

void crops(const std::string& dir, const std::filesystem::path& scans) {
    std::filesystem::create_directories(dir);
    std::printf("\n## The grey and colour scans: ours (left), pixSauvolaBinarize (middle) and "
                "pixOtsuAdaptiveThreshold (right) in %s\n\n",
                dir.c_str());
    for (const char* name :
         {"1555.007.jpg", "lighttext.jpg", "boxedpage.jpg", "underline2.jpg", "patent.png", "rabi.png"}) {
        const std::string file = (scans / name).string();
        std::string error;
        auto source = nyvorn::decode::openPictureFile(file, nyvorn::decode::sniffFile(file), {}, error);
        nyvorn::decode::Picture picture;
        if (!source || !source->next(picture, error)) {
            std::printf("- %s: %s\n", name, error.c_str());
            continue;
        }
        if (picture.bitsPerPixel == 1) { // two grey levels only: read as 1-bit, nothing to binarize
            std::printf("- %s: two levels only, read as a 1-bit page\n", name);
            continue;
        }
        Grey g{picture.width, picture.height,
               std::vector<uint8_t>(std::size_t(picture.width) * picture.height)};
        for (int y = 0; y < picture.height; ++y) {
            if (picture.bitsPerPixel == 8)
                std::memcpy(&g.pixels[std::size_t(y) * g.width], picture.row(y), std::size_t(g.width));
            else
                nyvorn::binarize::greyFromBgr(picture.row(y), &g.pixels[std::size_t(y) * g.width], g.width);
        }
        // The scans' resolution tags say 72 or nothing; they are about 300-dpi pages.
        const int stride = nyvorn::decode::Picture::strideFor(g.width, 1);
        const auto mine = ours(g, stride, 300, nyvorn::binarize::Method::Auto);
        PIX* pix = greyPix(g);
        PIX* sauvola = nullptr;
        pixSauvolaBinarize(pix, sauvolaHalf(300), 0.34f, 1, nullptr, nullptr, nullptr, &sauvola);
        PIX* otsu = nullptr;
        pixOtsuAdaptiveThreshold(pix, 150, 150, 2, 2, 0.1f, nullptr, &otsu);
        PIX* minePix = pixCreate(g.width, g.height, 1);
        l_uint32* data = pixGetData(minePix);
        const int wpl = pixGetWpl(minePix);
        for (int y = 0; y < g.height; ++y)
            for (int w = 0; w < wpl; ++w) {
                const uint8_t* b = &mine[std::size_t(y) * stride + 4 * w];
                data[std::size_t(y) * wpl + w] =
                    l_uint32(b[0]) << 24 | l_uint32(b[1]) << 16 | l_uint32(b[2]) << 8 | b[3];
            }
        const std::string stem = std::filesystem::path(name).stem().string();
        writeSideBySide({minePix, sauvola, otsu}, dir + "/" + stem + "-page.png");
        BOX* box = boxCreate(0, 0, std::min(g.width, 600), std::min(g.height, 400));
        PIX* a = pixClipRectangle(minePix, box, nullptr);
        PIX* b = pixClipRectangle(sauvola, box, nullptr);
        PIX* c = pixClipRectangle(otsu, box, nullptr);
        writeSideBySide({a, b, c}, dir + "/" + stem + "-crop.png");
        std::printf("- %s (%d x %d, %d-bit): %s-page.png, %s-crop.png\n", name, g.width, g.height,
                    picture.bitsPerPixel, stem.c_str(), stem.c_str());
        pixDestroy(&a), pixDestroy(&b), pixDestroy(&c), boxDestroy(&box);
        pixDestroy(&minePix), pixDestroy(&sauvola), pixDestroy(&otsu), pixDestroy(&pix);
    }
}

} // namespace

int main(int argc, char** argv) {
    int seeds = 1, runs = 9;
    std::string cropDir, scans = "../shared/fixtures/scans", kinds;
    bool quality = true, speed = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seeds" && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--crops" && i + 1 < argc)
            cropDir = argv[++i];
        else if (a == "--scans" && i + 1 < argc)
            scans = argv[++i];
        else if (a == "--kinds" && i + 1 < argc)
            kinds = argv[++i];
        else if (a == "--k" && i + 1 < argc)
            tuned.sensitivity = std::atof(argv[++i]);
        else if (a == "--window" && i + 1 < argc)
            tuned.windowMm = std::atof(argv[++i]);
        else if (a == "--speed-only")
            quality = false;
        else if (a == "--quality-only")
            speed = false;
        else {
            std::fprintf(stderr, "usage: bench_binarize [--seeds N] [--runs N] [--crops DIR [--scans DIR]] "
                                 "[--kinds a,b] [--k K] [--window MM] "
                                 "[--speed-only | --quality-only]\n");
            return 2;
        }
    }
    if (quality) qualityTable(seeds, kinds);
    if (speed) speedTable(runs);
    if (!cropDir.empty()) crops(cropDir, scans);
    return 0;
}
