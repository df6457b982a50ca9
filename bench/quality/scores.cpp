// Scores are counted run by run over the truth layers: the surviving pixels of a truth run are the
// set bits of the output under it. Splits are found by labelling what survives of the text layer
// and asking, for each truth component, how many surviving pieces lie in it.
#include "bench/quality/scores.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace ny::quality {

uint64_t PixelScore::components() const {
    uint64_t n = 0;
    for (const ClassScore& c : perClass) n += c.components;
    return n;
}

uint64_t PixelScore::destroyed() const {
    uint64_t n = 0;
    for (const ClassScore& c : perClass) n += c.destroyed;
    return n;
}

void PixelScore::add(const PixelScore& o) {
    textPixels += o.textPixels, textLost += o.textLost, awayPixels += o.awayPixels, awayLost += o.awayLost;
    underPixels += o.underPixels, underLost += o.underLost;
    rulePixels += o.rulePixels, ruleLeft += o.ruleLeft;
    speckPixels += o.speckPixels, speckPixelsLeft += o.speckPixelsLeft, specks += o.specks,
        specksLeft += o.specksLeft;
    added += o.added;
    for (int i = 0; i < classCount; ++i) {
        perClass[i].components += o.perClass[i].components, perClass[i].destroyed += o.perClass[i].destroyed;
        perClass[i].pixels += o.perClass[i].pixels, perClass[i].lost += o.perClass[i].lost;
    }
}

PixelScore scorePixels(const TruthPage& t, const uint8_t* output, const ScoreOptions& o) {
    PixelScore s;
    const bench::Page& p = t.page;
    const std::size_t bytes = std::size_t(p.stride) * p.height;
    std::vector<uint8_t> kept(bytes), away(bytes), keptAway(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const uint8_t out = output[i];
        kept[i] = out & p.textMask[i];
        away[i] = p.textMask[i] & uint8_t(~t.nearRules[i]);
        keptAway[i] = out & away[i];
        s.textPixels += unsigned(std::popcount(unsigned(p.textMask[i])));
        s.textLost += unsigned(std::popcount(unsigned(p.textMask[i] & ~out & 0xFF)));
        s.awayPixels += unsigned(std::popcount(unsigned(away[i])));
        s.awayLost += unsigned(std::popcount(unsigned(away[i] & ~out & 0xFF)));
        s.rulePixels += unsigned(std::popcount(unsigned(p.rules[i])));
        s.ruleLeft += unsigned(std::popcount(unsigned(p.rules[i] & out)));
        s.speckPixels += unsigned(std::popcount(unsigned(t.specks[i])));
        s.speckPixelsLeft += unsigned(std::popcount(unsigned(t.specks[i] & out)));
        s.added += unsigned(std::popcount(unsigned(out & ~p.bits[i] & 0xFF)));
    }
    // Specks left: components within the size limit with any pixel still ink.
    {
        const Components& c = t.speckParts;
        std::vector<bool> left(c.count, false);
        std::vector<int> x0(c.count, INT32_MAX), x1(c.count, 0), y0(c.count, INT32_MAX), y1(c.count, 0);
        for (std::size_t y = 0; y + 1 < c.runs.rowStart.size(); ++y)
            for (uint32_t r = c.runs.rowStart[y]; r < c.runs.rowStart[y + 1]; ++r) {
                const uint32_t l = c.label[r];
                x0[l] = std::min(x0[l], c.runs.x0[r]), x1[l] = std::max(x1[l], c.runs.x1[r]);
                y0[l] = std::min(y0[l], int(y)), y1[l] = std::max(y1[l], int(y) + 1);
                if (!left[l] && countBits(output + y * p.stride, c.runs.x0[r], c.runs.x1[r])) left[l] = true;
            }
        for (uint32_t l = 0; l < c.count; ++l)
            if (x1[l] - x0[l] <= o.speckLimit && y1[l] - y0[l] <= o.speckLimit)
                ++s.specks, s.specksLeft += left[l];
    }
    s.underPixels = s.textPixels - s.awayPixels, s.underLost = s.textLost - s.awayLost;
    // Text components: survivors per component (all and away from rules), and the surviving pieces
    // inside each.
    const Components& c = t.text;
    std::vector<uint32_t> survived(c.count, 0), awayArea(c.count, 0), awaySurvived(c.count, 0);
    const Components pieces = labelComponents(kept.data(), p.width, p.height, p.stride);
    std::vector<uint32_t> firstPiece(c.count, UINT32_MAX);
    std::vector<bool> split(c.count, false);
    for (std::size_t y = 0; y + 1 < c.runs.rowStart.size(); ++y) {
        const uint8_t* row = output + y * p.stride;
        const uint8_t* awayRow = away.data() + y * p.stride;
        const uint8_t* keptAwayRow = keptAway.data() + y * p.stride;
        uint32_t k = pieces.runs.rowStart[y];
        const uint32_t kEnd = pieces.runs.rowStart[y + 1];
        for (uint32_t r = c.runs.rowStart[y]; r < c.runs.rowStart[y + 1]; ++r) {
            const uint32_t l = c.label[r];
            survived[l] += countBits(row, c.runs.x0[r], c.runs.x1[r]);
            awayArea[l] += countBits(awayRow, c.runs.x0[r], c.runs.x1[r]);
            awaySurvived[l] += countBits(keptAwayRow, c.runs.x0[r], c.runs.x1[r]);
            // Surviving runs lie inside truth runs of the same row, both sorted by x.
            for (; k < kEnd && pieces.runs.x0[k] < c.runs.x1[r]; ++k) {
                const uint32_t piece = pieces.label[k];
                if (firstPiece[l] == UINT32_MAX)
                    firstPiece[l] = piece;
                else if (firstPiece[l] != piece)
                    split[l] = true;
            }
        }
    }
    for (uint32_t l = 0; l < c.count; ++l) {
        ClassScore& k = s.perClass[t.textClass[l]];
        ++k.components;
        k.pixels += c.area[l];
        k.lost += c.area[l] - survived[l];
        const bool wholeAway = awayArea[l] == c.area[l];
        if (awayArea[l] - awaySurvived[l] > o.maxLost * awayArea[l] || (wholeAway && split[l])) ++k.destroyed;
    }
    return s;
}

} // namespace ny::quality
