// The operation of NySkew32 after its check: measure (when asked), register (when asked),
// straighten (when asked), then write the measured pair back. A failing step ends the call with
// nothing written back; detection and registration never write pixels and straightening checks the
// skew before it moves anything, so a failure leaves the image as it was.
//
// The DIB form hands over bottom-up pictures as they lie in memory; the steps need row 0 at the
// top, so the rows are reversed in place through one row buffer before the steps and reversed
// back afterwards, whatever happened in between.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "skew/detect_lines.h"
#include "skew/detect_projection.h"
#include "skew/driver.h"
#include "skew/shears.h"

namespace ny::skew {

using frame::Status;

namespace {

void reverseRows(const Context& c, uint8_t* buffer) {
    const std::size_t n = std::size_t(c.stride);
    for (int64_t k = 0; 2 * k < c.height; ++k) {
        uint8_t* a = c.row(k);
        uint8_t* b = c.row(c.height - 1 - k);
        std::memcpy(buffer, a, n);
        std::memmove(a, b, n);
        std::memcpy(b, buffer, n);
    }
}

// Turns a bottom-up picture top-down for as long as it lives.
class TopDown {
  public:
    TopDown(const Context& c, uint8_t* buffer) : c_(c), buffer_(buffer) { reverseRows(c_, buffer_); }
    ~TopDown() {
        reverseRows(c_, buffer_);
        platform::heapFree(buffer_);
    }
    TopDown(const TopDown&) = delete;
    TopDown& operator=(const TopDown&) = delete;

  private:
    const Context& c_;
    uint8_t* buffer_;
};

Status operate(Context& c, SkewParams& record) {
    if (c.detect()) detectSkew(c);
    if (c.registers()) {
        const Status status = registerPage(c);
        if (status != StatusOk) return status;
    }
    if (c.straighten()) {
        const Status status = straightenPage(c);
        if (status != StatusOk) return status;
    }
    writeBackSkew(record, c);
    return StatusOk;
}

} // namespace

void detectSkew(Context& c) {
    if (c.method == NY_SKEW_METHOD_MARGIN)
        detectSkewFromMargin(c);
    else if (c.method == NY_SKEW_METHOD_PROJECTION)
        detectSkewFromProjection(c);
    else
        detectSkewFromLines(c);
}

Status runSkew(frame::Call& call, Context& c) {
    call.writeBack = c.straighten();
    SkewParams& record = *call.record<SkewParams>();
    // The steps take their working arrays before they change any pixel, so running out of memory
    // leaves the image as it was; it is answered here, so that the entry still unlocks and frees.
    try {
        if (call.form == frame::Form::Dib && call.dib->biHeight > 0) {
            auto* buffer = static_cast<uint8_t*>(platform::heapAlloc(std::size_t(c.stride)));
            if (!buffer) return StatusNoMemory;
            TopDown topDown(c, buffer);
            return operate(c, record);
        }
        return operate(c, record);
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    }
}

} // namespace ny::skew
