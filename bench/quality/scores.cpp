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
    std::vector<uint8_t> kept(bytes), away(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const uint8_t out = output[i];
        kept[i] = out & p.textMask[i];
        away[i] = p.textMask[i] & uint8_t(~t.nearRules[i]);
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
    // Specks left: components with any pixel still ink.
    {
        const Components& c = t.speckParts;
        std::vector<bool> left(c.count, false);
        for (std::size_t y = 0; y + 1 < c.runs.rowStart.size(); ++y)
            for (uint32_t r = c.runs.rowStart[y]; r < c.runs.rowStart[y + 1]; ++r)
                if (!left[c.label[r]] && countBits(output + y * p.stride, c.runs.x0[r], c.runs.x1[r]))
                    left[c.label[r]] = true;
        s.specks = c.count;
        s.specksLeft = uint64_t(std::count(left.begin(), left.end(), true));
    }
    // Text components: survivors per component, and the surviving pieces inside each.
    const Components& c = t.text;
    std::vector<uint32_t> survived(c.count, 0);
    const Components pieces = labelComponents(kept.data(), p.width, p.height, p.stride);
    std::vector<uint32_t> firstPiece(c.count, UINT32_MAX);
    std::vector<bool> split(c.count, false);
    for (std::size_t y = 0; y + 1 < c.runs.rowStart.size(); ++y) {
        const uint8_t* row = output + y * p.stride;
        uint32_t k = pieces.runs.rowStart[y];
        const uint32_t kEnd = pieces.runs.rowStart[y + 1];
        for (uint32_t r = c.runs.rowStart[y]; r < c.runs.rowStart[y + 1]; ++r) {
            const uint32_t l = c.label[r];
            survived[l] += countBits(row, c.runs.x0[r], c.runs.x1[r]);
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
        if (split[l] || survived[l] < o.keepFraction * c.area[l]) ++k.destroyed;
    }
    return s;
}

} // namespace ny::quality
