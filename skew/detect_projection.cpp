// Skew detection from projection profiles.
//
// When the rows of a page are summed after the page has been sheared so that its text lines are
// level, the sums rise and fall sharply at every line's top and bottom; at any other angle the
// lines smear across each other and the profile flattens. The method looks for the shear that
// makes the row profile most uneven.
//
// The page is read once: the ink of every 32-pixel strip of every row is counted (rows and words of
// paper are passed over a word at a time). Shearing then moves whole strips up or down, which costs
// one addition per strip and row instead of moving pixels; a strip is narrow enough that a line
// turned by 15 degrees crosses it within a few rows. The search runs from coarse to fine:
// - a sweep over +-15 degrees in whole degrees on cells of about 1/50 inch, scored by the spread of
//   the profile about its mean, which stays high for a degree or so around the angle of any kind
//   of content, thin staff lines and rules included;
// - a search over +-0.6 degrees on cells sheared at the sweep's angle (which keeps lines sharp in
//   wide cells) of about 1/150 inch, in steps that move the page's ends by one cell, scored by the
//   sharpness of the profile, the sum of squared differences between neighbouring rows;
// - a last search over +-0.1 degree in fiftieths on sheared cells of up to 300 rows per inch, with
//   strips moved by their exact fraction of a row, ending at the middle of the peak. Pages turned
//   by more than two degrees are counted again in 8-pixel strips for it, so that the strips' own
//   width does not flatten the peak.
// Resolutions steer the cell sizes only; without them the page is taken to be 11 inches tall.
// Angles are searched in the page's own geometry, so pages with unequal resolutions (fax) are
// measured over the same range.
//
// The confidence is how sharp the peak is (its sharpness against that half a degree away: a page
// without a direction scores alike at every angle) times how distinct it is (against the highest
// other peak of the sweep more than a degree and a half away: two directions of nearly equal
// weight make the answer a guess). A page with almost no ink, or whose best angle lies at the end
// of the range, gets confidence 0 and is reported level.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "skew/detect_projection.h"
#include "skew/scan.h"

namespace ny::skew {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRangeDegrees = 15.0;
constexpr double kSweepStep = 1.0;   // degrees, first stage, over the whole range
constexpr double kSearchReach = 0.6; // degrees either side of the sweep's angle, second stage
constexpr double kFineStep = 0.02;   // degrees, last stage, five steps either side
constexpr int32_t kMiddleStrips = 4; // strips per cell of the second stage
constexpr int32_t kFineStrips = 16;  // strips per cell of the last stage
constexpr uint64_t kMinInk = 400;    // fewer ink pixels than this: nothing to measure
constexpr int32_t kSixteenths = 16;  // fractional moves share counts between two rows in sixteenths

// Bit counts of the eight bytes of a word, one count per byte.
inline uint64_t byteCounts(uint64_t w) {
    w = w - (w >> 1 & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + (w >> 2 & 0x3333333333333333u);
    return (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}
inline uint32_t sumOfBytes(uint32_t b) {
    return (b * 0x01010101u) >> 24;
}

#if defined(__SSE2__)
// The same for 16 bytes, summed into the four 32-bit lanes (one 32-pixel strip each): about
// twice as fast on the standard page as two words at a time, where most words hold ink.
inline __m128i stripCounts(__m128i v) {
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi64(v, 1), m1));
    v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi64(v, 2), m2));
    v = _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi64(v, 4)), m4);
    v = _mm_add_epi8(v, _mm_srli_epi32(v, 8));
    v = _mm_add_epi8(v, _mm_srli_epi32(v, 16));
    return _mm_and_si128(v, _mm_set1_epi32(0xFF));
}
#endif

// Resolutions that steer the cell sizes: the page's own, or 11 inches down when it gives none.
struct PageGeometry {
    double xDpi, yDpi;
    double aspect; // rows per pixel of a physical slope of 1: yRes / xRes
};
PageGeometry geometryOf(const Context& c) {
    PageGeometry g;
    if (c.xRes > 0 && c.yRes > 0) {
        g.xDpi = c.xRes, g.yDpi = c.yRes;
    } else {
        g.yDpi = g.xDpi = std::clamp(c.height / 11.0, 50.0, 1200.0);
    }
    g.aspect = g.yDpi / g.xDpi;
    return g;
}

// A merge factor near `value`, at least 1 and at most `most` (which keeps the counts in 16 bits).
int32_t factor(double value, int32_t most) {
    return std::clamp(int32_t(std::lround(value)), 1, most);
}

// The step, in degrees, that moves the two ends of the page by one cell against each other.
double stepFor(const InkCells& cells, const PageGeometry& g) {
    return std::atan(double(cells.rowsPerCell) / cells.width / g.aspect) * 180 / kPi;
}

// Scores at evenly spaced angles around a centre.
struct Search {
    const InkCells& cells;
    double aspect;
    ProfileSpace& profile;
    ScoreOptions options{};

    Search& fractional() {
        options.fractional = true;
        return *this;
    }
    // Leaves out, at both ends of the page, the rows that a strip can leave at up to `degrees`
    // either way: there the profile would rise as strips start at different rows, and a page whose
    // ink reaches its top and bottom (noise, a dark border) would score highest where they all
    // start together, at 0 degrees.
    Search& reaching(double degrees) {
        const double rows = std::tan(std::abs(degrees) * kPi / 180.0) * aspect * cells.width / 2;
        options.edge = cells.border + int32_t(std::ceil(rows / cells.rowsPerCell)) + 1;
        return *this;
    }
    double score(double degrees) const {
        return projectionScore(cells, std::tan(degrees * kPi / 180.0) * aspect, options, profile);
    }
    // The best of centre + i * step for |i| <= n, moved to the top of the parabola through it and
    // its neighbours.
    double refine(double centre, double step, int n, std::vector<double>& s) const {
        s.resize(std::size_t(2 * n + 1));
        for (int i = -n; i <= n; ++i) s[std::size_t(i + n)] = score(centre + i * step);
        const int best = int(std::max_element(s.begin(), s.end()) - s.begin());
        return centre + (best - n + vertexOffset(s, best)) * step;
    }
    // The middle of the peak among centre + i * step for |i| <= n: the centroid of the scores above
    // half way between the window's lowest and highest, around the highest. At large angles a
    // strip's own width smears the lines, and the top of the peak flattens into a plateau whose
    // ripples, not the angle, decide where its highest point lies; the smear is the same on both
    // sides, so the plateau's middle stays where the angle is. The window moves once when the peak
    // runs into one of its ends.
    double centre(double centre, double step, int n) const {
        // Scores by step from the first centre; the moved window shares the ones it overlaps.
        std::vector<double> known(std::size_t(6 * n + 1), -1);
        auto at = [&](int i) {
            double& v = known[std::size_t(i + 3 * n)];
            if (v < 0) v = score(centre + i * step);
            return v;
        };
        std::vector<double> s(std::size_t(2 * n + 1));
        int shift = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = -n; i <= n; ++i) s[std::size_t(i + n)] = at(shift + i);
            const auto [low, high] = std::minmax_element(s.begin(), s.end());
            const double cut = (*low + *high) / 2;
            int first = int(high - s.begin()), last = first;
            while (first > 0 && s[std::size_t(first - 1)] > cut) --first;
            while (last < 2 * n && s[std::size_t(last + 1)] > cut) ++last;
            double weight = 0, moment = 0;
            for (int i = first; i <= last; ++i) {
                weight += s[std::size_t(i)] - cut;
                moment += (s[std::size_t(i)] - cut) * (i - n);
            }
            const double offset = weight > 0 ? moment / weight : double(first - n);
            if ((first > 0 && last < 2 * n) || pass == 1) return centre + (shift + offset) * step;
            shift += int(std::lround(offset));
        }
        return centre + shift * step;
    }
    // Where the parabola through s[i - 1], s[i], s[i + 1] peaks, in steps from i (0 at the ends).
    static double vertexOffset(const std::vector<double>& s, int i) {
        if (i == 0 || i + 1 == int(s.size())) return 0;
        const double a = s[std::size_t(i - 1)], b = s[std::size_t(i)], c = s[std::size_t(i + 1)];
        const double curve = a - 2 * b + c;
        if (curve >= 0) return 0;
        return std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
    }
};

} // namespace

void countInk(const Context& c, InkStrips& cells, int32_t stripBytes) {
    cells.width = c.width;
    cells.stripWidth = 8 * stripBytes;
    cells.rowsPerCell = 1;
    cells.strips = (c.rowBytes + stripBytes - 1) / stripBytes;
    cells.rows = c.height;
    cells.count.assign(std::size_t(cells.strips) * std::size_t(cells.rows), 0);
    const uint64_t paper = c.paperIsOne ? ~uint64_t(0) : 0;
    const int32_t fullBytes = c.width / 8, wordBytes = fullBytes / 8 * 8;
    const int32_t lastBits = c.width % 8;
    const uint8_t lastMask = uint8_t(lastBits == 0 ? 0
                                     : c.lsbFirst  ? (1u << lastBits) - 1
                                                   : 0xFFu << (8 - lastBits));
    const std::size_t rows = std::size_t(cells.rows);
#if defined(__SSE2__)
    const __m128i paper16 = _mm_set1_epi8(char(paper));
#endif
    uint64_t ink = 0;
    for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t* row = c.row(y);
        uint8_t* column = cells.count.data() + y; // strip s of this row is column[s * rows]
        int32_t b = 0;
        // Rows of paper (between text lines) are passed over a word at a time.
        if (paperRunForward(row, std::size_t(fullBytes), uint8_t(paper)) == std::size_t(fullBytes) &&
            (lastBits == 0 || (uint8_t(row[fullBytes] ^ uint8_t(paper)) & lastMask) == 0))
            continue;
        if (stripBytes == 4) {
#if defined(__SSE2__)
            __m128i inkSum = _mm_setzero_si128();
            uint8_t* cell = column; // strip b / 4 of this row
            for (; b + 16 <= wordBytes; b += 16, cell += 4 * rows) {
                // No test for paper here: on a page of text, whether 16 bytes hold ink is as good as
                // random, and the mispredicted jumps cost more than the counting they save.
                const __m128i v =
                    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b)), paper16);
                const __m128i counts = stripCounts(v);
                inkSum = _mm_add_epi32(inkSum, counts);
                // The four counts (each below 256) as the four bytes of one word, lowest strip first.
                const uint32_t four =
                    uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(counts, counts), counts)));
                cell[0] = uint8_t(four);
                cell[rows] = uint8_t(four >> 8);
                cell[2 * rows] = uint8_t(four >> 16);
                cell[3 * rows] = uint8_t(four >> 24);
            }
            alignas(16) uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), inkSum);
            ink += uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#endif
            for (; b < wordBytes; b += 8) {
                uint64_t w;
                std::memcpy(&w, row + b, 8);
                w ^= paper;
                if (!w) continue;
                // Bytes b..b+3 are strip b / 4 and bytes b+4..b+7 the next: on a little-endian host
                // the low and the high half of the word.
                const uint64_t counts = byteCounts(w);
                uint32_t first = sumOfBytes(uint32_t(counts)), second = sumOfBytes(uint32_t(counts >> 32));
                if constexpr (std::endian::native == std::endian::big) std::swap(first, second);
                column[std::size_t(b / 4) * rows] = uint8_t(first);
                column[std::size_t(b / 4 + 1) * rows] = uint8_t(second);
                ink += first + second;
            }
        } else {
            for (; b < wordBytes; b += 8) {
                uint64_t w;
                std::memcpy(&w, row + b, 8);
                if (w == paper) continue;
                for (int32_t k = b; k < b + 8; ++k) {
                    const uint32_t n = sumOfBytes(uint32_t(byteCounts(uint8_t(row[k] ^ uint8_t(paper)))));
                    column[std::size_t(k) * rows] = uint8_t(n);
                    ink += n;
                }
            }
        }
        // The bytes after the last whole word, the last one only up to the width.
        for (; b < fullBytes + (lastBits ? 1 : 0); ++b) {
            uint8_t v = uint8_t(row[b] ^ uint8_t(paper));
            if (b == fullBytes) v &= lastMask;
            if (!v) continue;
            const uint32_t n = sumOfBytes(uint32_t(byteCounts(v)));
            uint8_t& cell = column[std::size_t(b / stripBytes) * rows];
            cell = uint8_t(cell + n);
            ink += n;
        }
    }
    cells.ink = ink;
}

void mergeCells(const InkStrips& from, int32_t strips, int32_t rows, double slope, InkCells& to) {
    to.width = from.width;
    to.stripWidth = from.stripWidth * strips;
    to.rowsPerCell = from.rowsPerCell * rows;
    to.strips = (from.strips + strips - 1) / strips;
    to.ink = from.ink;
    // Each strip moves by the rows its middle lies below its cell's middle at `slope`, to the
    // sixteenth of a row: its counts are shared between the two rows the move falls between, and
    // the cells count sixteenths of a pixel. (Moves rounded to whole rows leave the cells' ink
    // spread unevenly, which moves the top of the score by hundredths of a degree.) The cells grow
    // by the largest move at both ends so that nothing falls off.
    const double perCell = slope / from.rowsPerCell;
    auto moveOf = [&](int32_t s) {
        const int32_t g = s / strips;
        const double cellMiddle =
            (from.middleOf(g * strips) + from.middleOf(std::min(g * strips + strips, from.strips) - 1)) / 2;
        return (from.middleOf(s) - cellMiddle) * perCell;
    };
    to.scale = slope == 0 ? 1 : kSixteenths;
    const int32_t pad = slope == 0 ? 0 : int32_t(std::ceil(std::abs(moveOf(0)))) + 1;
    const int32_t fromRows = from.rows, padded = fromRows + 2 * pad;
    to.rows = (padded + rows - 1) / rows;
    to.border = (pad + rows - 1) / rows;
    to.count.assign(std::size_t(to.strips) * std::size_t(to.rows), 0);
    // A cell's strips are first added up, moved, at the source's rows, then summed `rows` at a time.
    std::vector<uint16_t> column(static_cast<std::size_t>(padded));
    for (int32_t g = 0; g < to.strips; ++g) {
        std::fill(column.begin(), column.end(), uint16_t(0));
        for (int32_t s = g * strips; s < std::min(g * strips + strips, from.strips); ++s) {
            const uint8_t* in = from.strip(s);
            if (slope == 0) {
                uint16_t* target = column.data();
                for (int32_t y = 0; y < fromRows; ++y) target[y] = uint16_t(target[y] + in[y]);
                continue;
            }
            // Row y moves to y - m: between y - whole - 1 (weight: the fraction) and y - whole.
            const double m = moveOf(s), whole = std::floor(m);
            const uint16_t upper = uint16_t(std::lround((m - whole) * kSixteenths)),
                           lower = uint16_t(kSixteenths - upper);
            uint16_t* target = column.data() + pad - int32_t(whole);
            for (int32_t y = 0; y < fromRows; ++y) target[y] = uint16_t(target[y] + lower * in[y]);
            for (int32_t y = 0; y < fromRows; ++y) target[y - 1] = uint16_t(target[y - 1] + upper * in[y]);
        }
        uint16_t* out = to.count.data() + std::size_t(g) * std::size_t(to.rows);
        if (rows == 1) {
            std::memcpy(out, column.data(), column.size() * sizeof column[0]);
            continue;
        }
        const int32_t whole = padded / rows;
        const uint16_t* in = column.data();
        if (rows == 2) {
            for (int32_t k = 0; k < whole; ++k) out[k] = uint16_t(in[2 * k] + in[2 * k + 1]);
        } else {
            for (int32_t k = 0; k < whole; ++k) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < rows; ++j) sum += in[k * rows + j];
                out[k] = uint16_t(sum);
            }
        }
        for (int32_t y = whole * rows; y < padded; ++y) out[whole] = uint16_t(out[whole] + in[y]);
    }
}

namespace {

// The sharpness of profile rows [from, to).
template <typename Sum>
double sharpness(const std::vector<Sum>& profile, std::size_t from, std::size_t to, bool spread) {
    int64_t sum = 0;
    if (spread) {
        // The profile's spread about its mean: how unevenly the rows hold the ink.
        int64_t total = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += int64_t(profile[i]) * int64_t(profile[i]);
            total += profile[i];
        }
        return to > from ? double(sum) - double(total) * double(total) / double(to - from) : 0;
    }
    // Four sums side by side, so that the additions need not wait for each other.
    int64_t part[4] = {0, 0, 0, 0};
    std::size_t i = from + 1;
    for (; i + 4 <= to; i += 4)
        for (std::size_t k = 0; k < 4; ++k) {
            const int64_t d = int64_t(profile[i + k]) - int64_t(profile[i + k - 1]);
            part[k] += d * d;
        }
    for (; i < to; ++i) {
        const int64_t d = int64_t(profile[i]) - int64_t(profile[i - 1]);
        sum += d * d;
    }
    return double(sum + part[0] + part[1] + part[2] + part[3]);
}

// Whole rows nearest to a move (halves away from zero).
inline int32_t nearestRow(double m) {
    return int32_t(m < 0 ? m - 0.5 : m + 0.5);
}

// The profile with every strip moved by a whole number of rows, summed in `Sum`; its row 0 is at
// the returned offset.
template <typename Sum>
int32_t wholeRowProfile(const InkCells& cells, const std::vector<double>& moves, std::vector<Sum>& profile) {
    int32_t pad = 0;
    for (const double m : moves) pad = std::max(pad, std::abs(nearestRow(m)));
    profile.assign(std::size_t(cells.rows) + 2 * std::size_t(pad) + 1, 0);
    const int32_t strips = cells.strips, rows = cells.rows; // locals: the stores below could alias them
    for (int32_t s = 0; s < strips; ++s) {
        Sum* p = profile.data() + pad - nearestRow(moves[std::size_t(s)]);
        const uint16_t* q = cells.strip(s);
        for (int32_t y = 0; y < rows; ++y) p[y] = Sum(p[y] + q[y]);
    }
    return pad;
}

// The same with every strip moved by its exact fraction of a row. A strip's counts are spread over
// the three rows around where it lands, with the weights of a quadratic B-spline (in 64ths): the
// score then changes smoothly with the slope instead of in steps, and the spread is the same
// whatever the fraction. (Sharing between two rows spreads a strip more the nearer its fraction is
// to a half, and a score of sharpness then peaks wherever the wide cells happen to land on whole
// rows.)
constexpr int32_t kSpreadUnits = 64;
int32_t fractionalRowProfile(const InkCells& cells, const std::vector<double>& moves,
                             std::vector<int32_t>& profile) {
    int32_t pad = 0;
    for (const double m : moves) pad = std::max(pad, int32_t(std::ceil(std::abs(m))) + 2);
    profile.assign(std::size_t(cells.rows) + 2 * std::size_t(pad) + 1, 0);
    const int32_t strips = cells.strips, rows = cells.rows;
    for (int32_t s = 0; s < strips; ++s) {
        // Row y moves to y - m = y - nearest - f, |f| <= 1/2: rows y - nearest - 1, y - nearest and
        // y - nearest + 1 take (1/2 + f)^2 / 2, 3/4 - f^2 and (1/2 - f)^2 / 2.
        const double m = moves[std::size_t(s)], nearest = std::round(m), f = m - nearest;
        const int32_t above = int32_t(std::lround((0.5 + f) * (0.5 + f) / 2 * kSpreadUnits));
        const int32_t below = int32_t(std::lround((0.5 - f) * (0.5 - f) / 2 * kSpreadUnits));
        const int32_t centre = kSpreadUnits - above - below;
        int32_t* p = profile.data() + pad - int32_t(nearest);
        // The counts as 16-bit signed values (the caller keeps them below 2^15): 16-bit products
        // into 32-bit sums are what SSE2 multiplies fast, 32-bit ones it has not.
        const int16_t* q = reinterpret_cast<const int16_t*>(cells.strip(s));
        const int16_t a = int16_t(above), b = int16_t(centre), c = int16_t(below);
        for (int32_t y = 0; y < rows; ++y) p[y] += int32_t(b) * int32_t(q[y]);
        for (int32_t y = 0; y < rows; ++y) p[y - 1] += int32_t(a) * int32_t(q[y]);
        for (int32_t y = 0; y < rows; ++y) p[y + 1] += int32_t(c) * int32_t(q[y]);
    }
    return pad;
}

} // namespace

double projectionScore(const InkCells& cells, double slope, const ScoreOptions& options,
                       ProfileSpace& space) {
    // Strip s moves up by the rows its middle lies below the page's middle line at this slope.
    const double middle = cells.width / 2.0, perCell = slope / cells.rowsPerCell;
    space.moves.resize(std::size_t(cells.strips));
    for (int32_t s = 0; s < cells.strips; ++s)
        space.moves[std::size_t(s)] = (cells.middleOf(s) - middle) * perCell;
    const int32_t edge = std::min(options.edge, cells.rows / 2);
    auto score = [&](const auto& profile, int32_t pad) {
        return sharpness(profile, std::size_t(pad + edge), std::size_t(pad + cells.rows - edge),
                         options.spread);
    };
    if (options.fractional && int64_t(cells.stripWidth) * cells.rowsPerCell * cells.scale <= INT16_MAX)
        return score(space.wide, fractionalRowProfile(cells, space.moves, space.wide));
    // A row of the profile holds at most rowsPerCell rows of the page's width, in the cells' scale:
    // 16 bits do when that fits, and take half the time of 32.
    if (int64_t(cells.width) * cells.rowsPerCell * cells.scale <= UINT16_MAX)
        return score(space.narrow, wholeRowProfile(cells, space.moves, space.narrow));
    return score(space.wide, wholeRowProfile(cells, space.moves, space.wide));
}

ProjectionResult measureProjection(const Context& c) {
    ProjectionResult result;
    InkStrips strips;
    countInk(c, strips, kStripPixels / 8);
    if (strips.ink < kMinInk) return result;
    const PageGeometry g = geometryOf(c);
    ProfileSpace profile;
    auto slopeOf = [&](double degrees) { return std::tan(degrees * kPi / 180.0) * g.aspect; };

    // The sweep: whole degrees, on the strips merged down to about 1/50 inch, scored by the spread
    // of the profile, which stays high for a degree or so either side of any content's angle, thin
    // staff lines and rules included (their sharpness would be high only within a cell's worth
    // of it, and whole degrees could step over that). The strips are not
    // merged across: a page of evenly spaced lines (staves, table rows) would also look sharp where
    // neighbouring cells move by one spacing, and narrow cells put that angle far outside the range.
    InkCells coarse;
    mergeCells(strips, factor(g.xDpi / 150, 16), factor(g.yDpi / 50, 32), 0, coarse);
    Search sweep{coarse, g.aspect, profile};
    sweep.options.spread = true;
    sweep.reaching(kRangeDegrees);
    const int n = int(std::lround(kRangeDegrees / kSweepStep));
    std::vector<double> scores;
    double degrees = sweep.refine(0, kSweepStep, n, scores);
    const int best = int(std::max_element(scores.begin(), scores.end()) - scores.begin());
    if (best == 0 || best == 2 * n) return result; // the lines lie beyond the range, if anywhere

    // How distinct the peak is: against the highest other peak of the sweep, more than a degree
    // and a half away (two directions of nearly equal weight make the answer a guess).
    std::vector<double> sorted = scores;
    std::nth_element(sorted.begin(), sorted.begin() + n, sorted.end());
    const double median = sorted[std::size_t(n)], top = scores[std::size_t(best)];
    double rival = median; // the highest other peak, away from this one's slopes
    for (int i = 1; i < 2 * n; ++i) {
        const double v = scores[std::size_t(i)];
        if (std::abs(i - best) * kSweepStep > 1.5 && v > scores[std::size_t(i - 1)] &&
            v >= scores[std::size_t(i + 1)])
            rival = std::max(rival, v);
    }
    const double distinct = top > median ? std::min(1.0, 2 * (top - rival) / (top - median)) : 0;

    // Two searches on finer cells, each made wide by shearing its strips at the last estimate.
    InkCells middle;
    mergeCells(strips, kMiddleStrips, factor(g.yDpi / 150, 16), slopeOf(degrees), middle);
    // Over the whole width a thin line is sharp only where the page's ends move by less than a cell
    // against each other: the steps are that small.
    const double middleStep = stepFor(middle, g);
    const int m = int(std::ceil(kSearchReach / middleStep));
    std::vector<double> near;
    degrees = Search{middle, g.aspect, profile}
                  .reaching(std::abs(degrees) + (m + 1) * middleStep)
                  .refine(degrees, middleStep, m, near);
    // How sharp the peak is: its sharpness against that half a degree away, where lines of any
    // length have smeared. Large dark areas (photos, reversed boxes) add to the spread at every
    // angle, but their edges are as sharp as lines only at the right one.
    const double peak = *std::max_element(near.begin(), near.end());
    const double away = (near.front() + near.back()) / 2;
    const double sharp = peak > 0 ? std::max(0.0, (peak - away) / peak) : 0;
    result.confidence = uint16_t(std::lround(1000 * std::clamp(sharp * distinct, 0.0, 1.0)));
    // A line crossing a strip at this angle falls by more than a row inside it, which flattens the
    // top of the score: the page is counted again in strips of eight pixels, for the last search.
    const InkStrips* base = &strips;
    InkStrips narrow;
    if (std::abs(slopeOf(degrees)) * kStripPixels > 1) {
        countInk(c, narrow, 1);
        base = &narrow;
    }
    InkCells last;
    const int32_t across =
        factor(kFineStrips * std::min(g.xDpi, g.yDpi) / 450, kFineStrips) * kStripPixels / base->stripWidth;
    mergeCells(*base, across, factor(g.yDpi / 300, 3), slopeOf(degrees), last);
    // The steps are fiftieths of a degree of the page's pixels: on pages whose rows are taller than
    // their pixels are wide (fax) the peak is as many times wider in real degrees.
    const double fineStep = kFineStep / std::min(1.0, g.aspect);
    degrees = Search{last, g.aspect, profile}
                  .fractional()
                  .reaching(std::abs(degrees) + 11 * fineStep)
                  .centre(degrees, fineStep, 5);
    result.slope = slopeOf(degrees);
    return result;
}

void detectSkewFromProjection(Context& c) {
    const ProjectionResult r = measureProjection(c);
    c.skewDy = kProjectionSkewDy;
    c.skewDx = -std::llround(r.slope * double(kProjectionSkewDy));
    c.confidence = r.confidence;
}

} // namespace ny::skew
