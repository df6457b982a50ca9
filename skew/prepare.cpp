// prepareSkew: the module's own check-and-convert step, in place of the frame's common check.
//
// The descriptor is checked after the pixels are locked (so that a failing entry still unlocks):
// the sizes must be positive and a row of BytesPerRow bytes must hold the width, otherwise the
// traces and the shears would leave the image, and a locked block must hold the rows. Then the
// record is read whole and its lengths are converted into pixels: Margin and SearchWidth for
// detection (in whole bytes for the methods), the skew and the target for straightening and
// registration. A unit of inches or millimetres with a horizontal resolution of 0 gives 27, also
// when only the measured pair is to be written back in such a unit (its conversion would divide by
// zero).
#include <cstring>

#include "frame/image.h"
#include "frame/units.h"
#include "skew/driver.h"

namespace ny::skew {

using frame::Status;

namespace {

constexpr int64_t kLevelSkewDy = 2200; // a pair (0, 2200): no rotation

// An unsigned record length through the signed conversion, clamped at 0.
int64_t convertedLength(uint32_t value, uint32_t unit, int32_t res) {
    if (!frame::needsResolution(unit)) return value;
    const int32_t pixels = frame::toPixels(int32_t(value), unit, res);
    return pixels < 0 ? 0 : pixels;
}

} // namespace

Status prepareSkew(frame::Call& call, Context& c) {
    if (!call.params) return StatusNoParameters;
    const ImageDescriptor& image = call.image;
    const int64_t width = image.Width;
    const int64_t height = image.Height ? int64_t(image.Height) : int64_t(image.Rows);
    const int64_t stride = image.BytesPerRow;
    c.xRes = frame::horizontalResolution(image);
    c.yRes = frame::verticalResolution(image);
    c.lsbFirst = image.LsbFirst == 1;
    c.paperIsOne = image.PaperIsOne != 0;
    c.paperByte = c.paperIsOne ? 0xFF : 0x00;
    const bool locked = call.lockPixels();
    const int64_t rowBytes = (width + 7) / 8;

    if (width <= 0) return StatusSkewNoWidth;
    if (height <= 0 || height > INT32_MAX) return StatusSkewNoHeight;
    if (stride <= 0 || stride < rowBytes) return StatusSkewBadStride;
    if (!locked || !image.Pixels) return StatusLockFailed;
    if (image.Planes != 1) return StatusNotOnePlane;
    if (image.BitsPerPixel != 1) return StatusNotOneBit;
    if (const Status block = frame::checkBlock(call, height); block != StatusOk) return block;
    c.width = int32_t(width);
    c.height = int32_t(height);
    c.stride = std::ptrdiff_t(stride);
    c.rowBytes = int32_t(rowBytes);
    c.pixels = static_cast<uint8_t*>(image.Pixels);

    SkewParams record;
    std::memcpy(&record, call.params, sizeof record);
    c.operations = record.Operations & 7;
    if (c.operations == 0) c.operations = NY_SKEW_DETECT | NY_SKEW_STRAIGHTEN;
    c.method = record.Method;
    c.shearMode = record.ShearMode;
    c.units = record.Units;

    if (c.detect() && c.method == NY_SKEW_METHOD_PROJECTION) {
        // The projection method has no search band: only a margin for registration, when one is
        // given, needs the resolution.
        if (record.Margin && frame::needsResolution(record.SearchUnits) && c.xRes == 0)
            return StatusSkewNoResolution;
        c.margin = record.Margin ? convertedLength(record.Margin, record.SearchUnits, c.xRes) / 8 : 0;
    } else if (c.detect()) {
        if (frame::needsResolution(record.SearchUnits) && c.xRes == 0) return StatusSkewNoResolution;
        c.margin = convertedLength(record.Margin, record.SearchUnits, c.xRes) / 8;
        c.searchWidth = convertedLength(record.SearchWidth, record.SearchUnits, c.xRes);
        if (c.method == NY_SKEW_METHOD_MARGIN) {
            c.searchWidth /= 8;
            if (c.searchWidth <= 0) return StatusSkewSearchTooNarrow;
        } else if (c.method != NY_SKEW_METHOD_LINES) {
            return StatusSkewBadMethod;
        }
    } else {
        c.margin = record.Margin; // whole bytes, as registration takes it
    }

    c.skewDx = record.SkewDx;
    c.skewDy = record.SkewDy;
    c.shiftX = c.shiftY = 0;
    if (frame::needsResolution(c.units) && c.xRes == 0) return StatusSkewNoResolution;
    if (c.straighten() || c.registers()) {
        if (!c.detect()) {
            c.skewDx = frame::toPixels(record.SkewDx, c.units, c.xRes);
            c.skewDy = frame::toPixels(record.SkewDy, c.units, c.yRes);
        }
        if (c.registers()) {
            c.shiftX = -int64_t(frame::toPixels(record.TargetX, c.units, c.xRes));
            c.shiftY = -int64_t(frame::toPixels(record.TargetY, c.units, c.yRes));
        }
    }
    if (!c.detect() && c.skewDx == 0 && c.skewDy == 0) c.skewDy = kLevelSkewDy;
    return StatusOk;
}

void writeBackSkew(SkewParams& record, const Context& c) {
    if (!c.detect()) return;
    record.SkewDx = frame::fromPixels(int32_t(c.skewDx), c.units, c.xRes);
    record.SkewDy = frame::fromPixels(int32_t(c.skewDy), c.units, c.yRes);
    if (c.method == NY_SKEW_METHOD_PROJECTION) record.Confidence = c.confidence;
}

} // namespace ny::skew
