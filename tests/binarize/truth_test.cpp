// The binarizer against the truth: truth pages rendered grey as photographed (uneven light from
// 100 % to 45 %, blur, noise, JPEG; normal and faint print) and binarized by the default method
// must have no more pixel errors than Leptonica's pixSauvolaBinarize or pixOtsuAdaptiveThreshold
// on the same page, and break or merge at most a handful of text components. Faint magazine pages
// hold a reversed box and a halftone photo at 55 % of the paper's level, large areas of ink that no
// window sees an edge of.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include "bench/quality/grey_page.h"
#include "binarize/binarize.h"

namespace q = ny::quality;

namespace {

enum class Leptonica { Sauvola, OtsuInTiles };

// Leptonica's result in our layout, with the settings bench_binarize runs it with at 300 dpi.
std::vector<uint8_t> leptonica(const q::Grey& g, int stride, Leptonica method) {
    PIX* pix = pixCreate(g.width, g.height, 8);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) pixSetPixel(pix, x, y, g.pixels[std::size_t(y) * g.width + x]);
    PIX* out = nullptr;
    if (method == Leptonica::Sauvola)
        pixSauvolaBinarize(pix, 24, 0.34f, 1, nullptr, nullptr, nullptr, &out);
    else
        pixOtsuAdaptiveThreshold(pix, 150, 150, 2, 2, 0.1f, nullptr, &out);
    std::vector<uint8_t> bits(std::size_t(stride) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            l_uint32 v = 0;
            pixGetPixel(out, x, y, &v);
            if (v) bits[std::size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    pixDestroy(&out);
    pixDestroy(&pix);
    return bits;
}

TEST(BinarizeTruth, PhotographedPagesAgainstTheTruthAndLeptonica) {
    for (q::Kind kind : {q::Kind::Book, q::Kind::Form, q::Kind::Magazine})
        for (bool faint : {false, true}) {
            SCOPED_TRACE(std::string(q::kindName(kind)) + (faint ? " faint" : " normal"));
            q::TruthOptions page;
            page.kind = kind;
            page.widthInches = 6.0, page.heightInches = 7.5; // smaller than A4, the same layouts
            page.specks = false;
            const q::TruthPage truth = q::makeTruthPage(page);
            q::GreyOptions look;
            look.faint = faint;
            const q::Grey grey = q::renderGrey(truth, look);
            const int stride = truth.page.stride;
            std::vector<uint8_t> bits(std::size_t(stride) * grey.height);
            nyvorn::binarize::binarize({grey.pixels.data(), grey.width, grey.height, grey.width, 8, 300, 300},
                                       bits.data(), stride, {});
            const q::BinarizationScore ours = q::scoreBinarization(truth, bits);
            for (Leptonica method : {Leptonica::Sauvola, Leptonica::OtsuInTiles}) {
                const q::BinarizationScore theirs =
                    q::scoreBinarization(truth, leptonica(grey, stride, method));
                EXPECT_LE(ours.errors(), theirs.errors())
                    << (method == Leptonica::Sauvola ? "Sauvola" : "Otsu");
            }
            // Text pages: a few percent of the ink, at the strokes' blurred edges.
            if (kind != q::Kind::Magazine) {
                EXPECT_LT(double(ours.errors()), 0.06 * double(ours.truthInk));
            }
            EXPECT_LE(ours.broken + ours.merged, 10u)
                << ours.broken << " broken, " << ours.merged << " merged";
        }
}

} // namespace
