// For a trial slope s (pixels down per pixel right), every ink pixel (x, y) adds its weight to the
// profile at t = y - s * x, split linearly between the two nearest bins so that the profile, and
// the criterion, change smoothly with s. The criterion is the profile's sum of squares, largest
// when text lines and rules fall into as few bins as possible, that is when s follows them.
//
// The search is exhaustive in three rounds: every 0.1 degree over the whole range on every fourth
// pixel of each run (columns thinned, rows kept, so the level angle gains no advantage); every
// 0.01 degree within 0.15 of that on every pixel; every 0.002 degree within 0.012 of that on every
// pixel, then a parabola through the best step and its neighbours. Angles are searched in pixels
// and converted to physical degrees at the end (fax pages have a taller pixel).
//
// Its limits: a residual that leaves less than about one pixel of drift across the page (0.02
// degrees on a 300-dpi A4 width, more at lower resolutions and on fax pages) cannot be told from
// level by a projection of a 1-bit page whose rows are level pieces, as pages straightened by
// shears are; such residuals read as 0. On pages with two text columns whose lines stand at
// different heights (the harness's magazine kind) the lines of the two columns merge at a false
// angle and pull the result by up to 0.2 degree; criteria over column-wide strips avoid that but
// lock small residuals to level, so they are not used. Elsewhere it is right to 0.01 degree at
// 300 dpi and more.
#include "bench/quality/skew_check.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "bench/quality/components.h"
#include "bench/quality/truth_page.h"

namespace ny::quality {
namespace {

struct Profile {
    const Runs& runs;
    int width, height;
    double maxSlope;
    std::vector<float> bins;
    double kernel[4];

    double score(double degrees, int thin) {
        const double s = std::tan(degrees * std::numbers::pi / 180);
        const double offset = std::ceil(maxSlope * width) + 2;
        bins.assign(std::size_t(height + 2 * offset + 4), 0.f);
        for (int y = 0; y < height; ++y)
            for (uint32_t r = runs.rowStart[y]; r < runs.rowStart[y + 1]; ++r) {
                int x = runs.x0[r];
                if (thin > 1) x += (thin - x % thin) % thin;
                for (; x < runs.x1[r]; x += thin) {
                    const double t = y - s * x + offset;
                    const int b = int(t);
                    const float f = float(t - b);
                    bins[b] += 1.f - f, bins[b + 1] += f;
                }
            }
        // Smoothed by a Gaussian of one bin, so a pixel's own share of the sum no longer depends on
        // where it falls between two bins: without this the sum prefers slopes that put pixels on
        // whole bins (level, and small rational slopes) by up to a tenth of a degree.
        double sum = 0;
        for (std::size_t i = 3; i + 3 < bins.size(); ++i) {
            const double v = kernel[0] * bins[i] + kernel[1] * (bins[i - 1] + bins[i + 1]) +
                             kernel[2] * (bins[i - 2] + bins[i + 2]) +
                             kernel[3] * (bins[i - 3] + bins[i + 3]);
            sum += v * v;
        }
        return sum;
    }

    // The best angle of a sweep from `centre - half` to `centre + half` in steps of `step`; with
    // `refine`, moved to the top of the parabola through the best step and its neighbours.
    double sweep(double centre, double half, double step, int thin, bool refine) {
        const int n = int(std::lround(half / step));
        std::vector<double> values(std::size_t(2 * n + 1));
        int best = 0;
        for (int i = 0; i <= 2 * n; ++i) {
            values[i] = score(centre + (i - n) * step, thin);
            if (values[i] > values[best]) best = i;
        }
        double angle = centre + (best - n) * step;
        if (refine && best > 0 && best < 2 * n) {
            const double a = values[best - 1], b = values[best], c = values[best + 1];
            const double curve = a - 2 * b + c;
            if (curve < 0) angle += step * 0.5 * (a - c) / curve;
        }
        return angle;
    }
};

} // namespace

double checkSkew(const uint8_t* bits, int width, int height, int stride, int xDpi, int yDpi,
                 const SkewCheckOptions& o) {
    const Runs runs = runsOf(bits, width, height, stride);
    uint64_t ink = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) ink += uint64_t(runs.x1[i] - runs.x0[i]);
    if (ink < 200) return std::numeric_limits<double>::quiet_NaN();
    const double range = pixelDegrees(o.rangeDegrees, xDpi, yDpi);
    Profile p{runs, width, height, std::tan((range + 0.5) * std::numbers::pi / 180), {}, {}};
    for (int i = 0; i < 4; ++i) p.kernel[i] = std::exp(-0.5 * i * i); // sigma of one bin
    double angle = p.sweep(0, range, 0.1, 4, false);
    angle = p.sweep(angle, 0.15, 0.01, 1, false);
    angle = p.sweep(angle, 0.012, 0.002, 1, true);
    return physicalDegrees(angle, xDpi, yDpi);
}

} // namespace ny::quality
