// bench-libs: NySkew32 lept
// Skew detection and straightening on the standard page (turned by 1.5 degrees): detection alone,
// straightening alone, both, registration and the margin method, beside Leptonica's pixFindSkew and
// pixDeskew on the same page in the same run.
//
// bench_skew --accuracy prints the measuring errors of both on standard pages turned by known
// angles instead of timing.
#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "bench/page_generator.h"
#include "bench/pix.h"
#include "nyvorn/skew.h"

namespace {

using ny::bench::pixOf;

// The page is generated on the first call and then shared for the life of the process. The
// benchmarks first call this ahead of their timing loops, so generating it is not timed. The
// reference is const: whoever lets NySkew32 work on the pixels copies the bits first.
const ny::bench::Page& standardPage() {
    static const ny::bench::Page page = ny::bench::makePage();
    return page;
}

// Sizes come from the page but the pixels from the caller's buffer, so the buffer must be a copy
// of that page's bits and must stay alive and unresized while the descriptor is in use.
ImageDescriptor describe(const ny::bench::Page& page, std::vector<uint8_t>& bits) {
    return ny::bench::describePage(page, bits.data());
}

// The angle is measured from the vertical and negated, so a positive dx gives a negative result:
// (86, 3300) gives about -1.49 degrees. With atan2, a zero dy needs no special case.
double degreesOf(int32_t dx, int32_t dy) {
    return -std::atan2(double(dx), double(dy)) * 180.0 / std::numbers::pi;
}

// The descriptor is built anew for each call, so nothing a call writes into it reaches the next
// one. The record is the caller's and does carry over. Callers treat a nonzero result as failure.
uint16_t run(std::vector<uint8_t>& bits, SkewParams& p) {
    ImageDescriptor d = describe(standardPage(), bits);
    return NySkew32(&d, &p);
}

// One copy of the page serves all iterations, without the restoring that withFreshPage does. The
// benchmark's argument chooses the method.
void detectOnly(benchmark::State& state) {
    std::vector<uint8_t> bits = standardPage().bits;
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_DETECT;
    p.Method = uint8_t(state.range(0));
    for (auto _ : state)
        if (run(bits, p)) state.SkipWithError("NySkew32 failed");
    // The label shows what the last iteration left in the record.
    state.SetLabel(std::to_string(degreesOf(p.SkewDx, p.SkewDy)) + " degrees");
}

// Straightening works in the caller's buffer, so without restoring it each time every iteration
// after the first would get an already straightened page.
void withFreshPage(benchmark::State& state, SkewParams& p) {
    const std::vector<uint8_t>& page = standardPage().bits;
    std::vector<uint8_t> bits = page;
    for (auto _ : state) {
        // The copy back is kept out of the measured time.
        state.PauseTiming();
        std::memcpy(bits.data(), page.data(), page.size());
        state.ResumeTiming();
        if (run(bits, p)) state.SkipWithError("NySkew32 failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_NySkewDetect(benchmark::State& state) {
    detectOnly(state);
}
BENCHMARK(BM_NySkewDetect)
    ->Arg(NY_SKEW_METHOD_LINES)
    ->Arg(NY_SKEW_METHOD_MARGIN)
    ->Arg(NY_SKEW_METHOD_PROJECTION)
    ->Unit(benchmark::kMillisecond);

// Detection is not requested, so the slope has to be supplied in SkewDx and SkewDy.
void BM_NySkewStraighten(benchmark::State& state) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_STRAIGHTEN;
    p.SkewDx = 86, p.SkewDy = 3300; // 1.5 degrees
    withFreshPage(state, p);
}
BENCHMARK(BM_NySkewStraighten)->Unit(benchmark::kMillisecond);

// Operations and Method stay as NySkewInit32 sets them, so a change of those defaults changes what
// is timed here.
void BM_NySkewDetectAndStraighten(benchmark::State& state) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    withFreshPage(state, p);
}
BENCHMARK(BM_NySkewDetectAndStraighten)->Unit(benchmark::kMillisecond);

void BM_NySkewProjectionAndStraighten(benchmark::State& state) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Method = NY_SKEW_METHOD_PROJECTION;
    withFreshPage(state, p);
}
BENCHMARK(BM_NySkewProjectionAndStraighten)->Unit(benchmark::kMillisecond);

void BM_NySkewRegister(benchmark::State& state) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_REGISTER;
    p.SkewDx = 86, p.SkewDy = 3300;
    std::vector<uint8_t> bits = standardPage().bits;
    for (auto _ : state)
        if (run(bits, p)) state.SkipWithError("NySkew32 failed");
}
BENCHMARK(BM_NySkewRegister)->Unit(benchmark::kMillisecond);

void BM_NySkewDetectRegisterStraighten(benchmark::State& state) {
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_DETECT | NY_SKEW_REGISTER | NY_SKEW_STRAIGHTEN;
    p.TargetX = 100, p.TargetY = 100;
    withFreshPage(state, p);
}
BENCHMARK(BM_NySkewDetectRegisterStraighten)->Unit(benchmark::kMillisecond);

// The label keeps Leptonica's own sign, which is opposite to the one in the labels of
// BM_NySkewDetect.
void BM_LeptonicaFindSkew(benchmark::State& state) {
    PIX* pix = pixOf(standardPage());
    l_float32 angle = 0, conf = 0;
    for (auto _ : state) pixFindSkew(pix, &angle, &conf);
    state.SetLabel(std::to_string(angle) + " degrees");
    pixDestroy(&pix);
}
BENCHMARK(BM_LeptonicaFindSkew)->Unit(benchmark::kMillisecond);

void BM_LeptonicaDeskew(benchmark::State& state) {
    PIX* pix = pixOf(standardPage());
    for (auto _ : state) {
        // pixDeskew hands back a separate reference and leaves its input alone, so the page needs
        // no restoring. Releasing the result inside the loop keeps memory from growing, and its
        // cost is part of the time.
        PIX* out = pixDeskew(pix, 0);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
    pixDestroy(&pix);
}
BENCHMARK(BM_LeptonicaDeskew)->Unit(benchmark::kMillisecond);

// Measured angle of both on standard pages turned by known angles, and ours after straightening.
int accuracy() {
    setMsgSeverity(L_SEVERITY_NONE);
    const double angles[] = {-5, -4, -3, -2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 3, 4, 5};
    std::printf("| angle | NySkew32 | error | after straightening | pixFindSkew | error |\n");
    std::printf("|---|---|---|---|---|---|\n");
    double worst = 0, worstAfter = 0, worstLept = 0;
    for (double degrees : angles) {
        ny::bench::PageOptions o;
        o.skewDegrees = degrees;
        o.seed = uint32_t(7 + 10 * degrees);
        const ny::bench::Page page = ny::bench::makePage(o);
        std::vector<uint8_t> bits = page.bits;
        ImageDescriptor d = describe(page, bits);
        SkewParams p;
        NySkewInit32(&p, sizeof p);
        NySkew32(&d, &p);
        const double ours = degreesOf(p.SkewDx, p.SkewDy);
        SkewParams q;
        NySkewInit32(&q, sizeof q);
        q.Operations = NY_SKEW_DETECT;
        // The second call reads the buffer the first one has straightened, so it measures the skew
        // that remains. The order of the two calls matters.
        NySkew32(&d, &q);
        const double after = degreesOf(q.SkewDx, q.SkewDy);
        // Built from the untouched page, not from the straightened bits.
        PIX* pix = pixOf(page);
        l_float32 angle = 0, conf = 0;
        pixFindSkew(pix, &angle, &conf);
        pixDestroy(&pix);
        // Leptonica reports the turn that straightens the page: the opposite sign of ours.
        const double theirs = -angle;
        std::printf("| %.1f | %.3f | %+.3f | %+.3f | %.3f | %+.3f |\n", degrees, ours, ours - degrees, after,
                    theirs, theirs - degrees);
        worst = std::max(worst, std::fabs(ours - degrees));
        // A straightened page should measure 0, so the angle itself is the error.
        worstAfter = std::max(worstAfter, std::fabs(after));
        worstLept = std::max(worstLept, std::fabs(theirs - degrees));
    }
    std::printf("largest error: NySkew32 %.3f (after straightening %.3f), pixFindSkew %.3f degrees\n", worst,
                worstAfter, worstLept);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Looked for before the benchmark library parses the arguments; wherever it stands, it
    // replaces the timing run.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--accuracy") == 0) return accuracy();
    setMsgSeverity(L_SEVERITY_NONE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
