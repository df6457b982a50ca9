// The outer shape that every image module shares: version query, initialiser, and one operation
// in three entry forms (descriptor, device-dependent bitmap, device-independent header).
//
// A module supplies a traits class and gets its exports from Entry<Module>:
//
//   struct LineModule {
//       static constexpr ModuleInfo info{"NyLine32.DLL", 1, 30};
//       static constexpr LineParams defaults{...};       // the initialiser's record
//       static Status run(Call& call);                   // the operation
//       // optional:
//       static Status check(Call& call);                 // replaces validateImage
//       static constexpr bool anyDepth = true;            // DIB form accepts every bit count
//       static Status dibImage(Call& call, const ImageDescriptor& caller);
//                                                         // DIB form: builds call.image itself
//   };
//
// Each entry reads the tick count, checks its arguments (early failures show no box), decides on
// the report box from the caller's Quiet bit, builds the working descriptor, runs the check and
// then the operation, unlocks what the check locked, and shows the box.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "frame/call.h"
#include "frame/dib.h"
#include "frame/image.h"
#include "frame/report.h"
#include "platform/platform.h"

namespace ny::frame {

// Copies min(length, sizeof defaults) bytes of the default record and stores that count into the
// record's length word at lengthOffset.
Status initRecord(void* record, uint32_t length, const void* defaults, uint32_t defaultLength,
                  uint32_t lengthOffset = 0);

// Runs an export's body so that no exception crosses the interface.
template <class F>
Status guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    } catch (...) {
        return StatusInternalError;
    }
}

// guarded, for the exports whose headers return the status in 16 bits (every status of those
// modules fits).
template <class F>
uint16_t guarded16(F&& body) noexcept {
    return static_cast<uint16_t>(guarded(std::forward<F>(body)));
}

template <class M>
class Entry {
  public:
    static uint32_t version() { return M::info.version(); }

    static Status init(void* record, uint32_t length) {
        return initRecord(record, length, &M::defaults, sizeof M::defaults);
    }

    static Status plain(const ImageDescriptor* caller, void* params) {
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        Call call;
        call.form = Form::Plain;
        call.params = params;
        std::memcpy(&call.image, caller, sizeof call.image);
        call.image.XResolution &= NY_RESOLUTION_MASK;
        return finish(operate(call), start, reportOn(*caller));
    }

    static Status bitmap(const ImageDescriptor* caller, void* params, platform::BitmapHandle bitmap) {
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        if (!params) return finish(StatusNoParameters, start, false);
        const bool on = reportOn(*caller);
        Call call;
        call.form = Form::Bitmap;
        call.params = params;
        platform::BitmapRecord record{};
        if (!platform::bitmapDescribe(bitmap, &record)) return finish(StatusNoBitmap, start, on);
        const int64_t bytes = int64_t(record.height) * record.widthBytes;
        if (record.height < 0 || record.widthBytes < 0 || bytes > 0x7FFF'FFFF)
            return finish(StatusNoBitmap, start, on);
        const LockedBlock block(platform::MemFixed, static_cast<std::size_t>(bytes));
        void* pixels = block.address();
        if (!pixels) return finish(StatusNoMemory, start, on);
        Status status = StatusNoBitmap;
        if (bytes == 0 || platform::bitmapGetBits(bitmap, static_cast<long>(bytes), pixels) > 0) {
            call.image = bitmapDescriptor(record, *caller);
            call.image.Pixels = pixels;
            status = operate(call);
            if (status == StatusOk && call.writeBack && bytes > 0)
                platform::bitmapSetBits(bitmap, static_cast<long>(bytes), pixels);
        }
        return finish(status, start, on);
    }

    static Status dib(const ImageDescriptor* caller, void* params, const void* header) {
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        if (!params) return finish(StatusNoParameters, start, false);
        if (!header) return finish(StatusNoBitmap, start, false);
        const bool on = reportOn(*caller);
        const auto* info = static_cast<const NyBitmapInfoHeader*>(header);
        Call call;
        call.form = Form::Dib;
        call.params = params;
        call.dib = info;
        if constexpr (requires { M::dibImage(call, *caller); }) {
            // The module builds the working descriptor from the header itself (other header
            // sizes, other depths, its own row order); a failure there ends the call.
            const Status status = M::dibImage(call, *caller);
            return finish(status == StatusOk ? operate(call) : status, start, on);
        }
        const DibGeometry geometry = dibGeometry(info->biWidth, info->biHeight, info->biBitCount);
        if (geometry.fault() != DibSizeFault::None) return finish(StatusNoBitmap, start, on);
        ImageDescriptor& image = call.image;
        image = dibDescriptor(geometry, info->biPlanes, info->biBitCount, *caller);
        image.Pixels = caller->Pixels;
        image.MemoryHandle = caller->MemoryHandle;
        image.PaperIsOne = info->biBitCount == 1
                               ? paperIsOneFromColourTable(reinterpret_cast<const NyRgbQuad*>(info + 1))
                               : 1;
        if constexpr (!anyDepth()) {
            if (info->biBitCount != 1) return finish(StatusNotOneBit, start, on);
        }
        return finish(operate(call), start, on);
    }

  private:
    static constexpr bool anyDepth() {
        if constexpr (requires { M::anyDepth; })
            return M::anyDepth;
        else
            return false;
    }

    static bool reportOn(const ImageDescriptor& caller) { return reportWanted(caller); }

    // Check (the module's own or the common one), operation, unlock.
    static Status operate(Call& call) {
        Status status;
        if constexpr (requires { M::check(call); })
            status = M::check(call);
        else
            status = validateImage(call);
        if (status == StatusOk) status = M::run(call);
        call.unlock(); // (also on an exception: Call unlocks when it goes)
        return status;
    }

    static Status finish(Status status, uint32_t start, bool on) {
        report(M::info, status, start, on);
        return status;
    }
};

} // namespace ny::frame
