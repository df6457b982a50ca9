// The driver checks what the kernels trust: a width that fits the stride, a positive row count, one
// plane of one bit, a pixel address. Sizes are checked as signed values, so that a negative width,
// height, row count or stride is refused instead of turning into a huge length. Crop runs before the
// speck filter; its only failure (a unit that needs a resolution the image lacks) stops the call
// before any pixel changes, and the filter's memory is taken before crop touches the image, so a
// failed allocation also leaves the image as it was. The component filter, when Components asks for
// it, replaces the window filter; its size needs a resolution in the same way as the margins, and
// that is checked before anything else runs.
#include "despeckle/driver.h"

#include "despeckle/crop.h"
#include "despeckle/module.h"
#include "despeckle/speck_components.h"
#include "despeckle/speck_filter.h"
#include "frame/image.h"
#include "frame/record.h"
#include "frame/units.h"

namespace ny::despeckle {
namespace {

// The rows the call works on: Height when it is set and within Rows, else Rows.
uint32_t workRows(const ImageDescriptor& image) {
    const uint32_t height = uint32_t(image.Height);
    return height != 0 && height <= image.Rows ? height : image.Rows;
}

} // namespace

frame::Status checkImage(frame::Call& call) {
    call.locked = nullptr;
    const ImageDescriptor& image = call.image;
    if (image.Width <= 0) return StatusDspkBadWidth;
    if (image.BytesPerRow <= 0) return StatusDspkBadBytesPerRow;
    if (int64_t(image.Width) > 8 * int64_t(image.BytesPerRow)) return StatusDspkBadWidth;
    if (image.Rows == 0 || image.Rows > uint32_t(INT32_MAX) || image.Height < 0) return StatusDspkNoRows;
    if (image.Planes != 1) return StatusNotOnePlane;
    if (image.BitsPerPixel != 1) return StatusNotOneBit;
    if (!image.Pixels && (!image.MemoryHandle || !call.lockPixels())) return StatusLockFailed;
    if (!call.params) return StatusNoParameters;
    // A locked block must hold the rows the filter and crop will read and write.
    return frame::checkBlock(call, workRows(image));
}

Context workingValues(const ImageDescriptor& image) {
    Context w;
    w.width = uint32_t(image.Width);
    w.rowBytes = (w.width + 7) / 8;
    w.stride = image.BytesPerRow;
    w.workRows = workRows(image);
    w.xResolution = image.XResolution & NY_RESOLUTION_MASK;
    w.yResolution = image.YResolution ? image.YResolution : w.xResolution;
    w.lsbFirst = image.LsbFirst == 1;
    w.paperIsOne = image.PaperIsOne != 0;
    w.paper = w.paperIsOne ? 0xFF : 0x00;
    w.firstRow = static_cast<uint8_t*>(image.Pixels);
    return w;
}

Settings normaliseRecord(const void* record) {
    DespeckleParams r = kDefaultParams;
    frame::RecordReader(record).take(r, r.Top, r.Left, r.Right, r.Bottom, r.Despeckle, r.SpeckMode, r.Crop,
                                     r.Units, r.Components, r.SpeckSize);
    Settings s;
    s.top = r.Top, s.left = r.Left, s.right = r.Right, s.bottom = r.Bottom;
    s.despeckle = r.Despeckle == 1;
    s.speckMode = r.SpeckMode <= 5 ? r.SpeckMode : 0;
    s.crop = r.Crop == 1;
    s.units = r.Units <= 2 ? r.Units : 0;
    s.components = r.Components & (NY_DSPK_REMOVE_COMPONENTS | NY_DSPK_FILL_HOLES | NY_DSPK_ALONE);
    const uint8_t within = (r.Components >> 3) & 15;
    s.aloneWithin = within ? within : 2;
    s.speckSize = r.SpeckSize;
    return s;
}

frame::Status runDriver(frame::Call& call) {
    Context work = workingValues(call.image);
    work.settings = normaliseRecord(call.params);
    const Settings& s = work.settings;
    const bool components =
        s.despeckle && (s.components & (NY_DSPK_REMOVE_COMPONENTS | NY_DSPK_FILL_HOLES)) != 0;
    if (components && frame::needsResolution(s.units) && work.xResolution == 0)
        return frame::StatusNoResolution;
    SpeckFilter filter(work);
    ComponentFilter componentFilter(work, marginToPixels(s.speckSize, s.units, work.xResolution),
                                    marginToPixels(s.speckSize, s.units, work.yResolution), s.aloneWithin);
    if (components ? !componentFilter.prepare() : s.despeckle && !filter.prepare()) return StatusNoMemory;
    if (s.crop) {
        const frame::Status status = cropMargins(work);
        if (status != StatusOk) return status;
    }
    if (components)
        componentFilter.run(s.components);
    else if (s.despeckle)
        filter.run();
    return StatusOk;
}

} // namespace ny::despeckle
