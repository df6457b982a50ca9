// The outer shape that every image module shares: version query, initialiser, and one operation
// in three entry forms (descriptor, device-dependent bitmap, device-independent header).
//
// A module supplies a traits class and gets its exports from Entry<Module>:
//
//   struct LineModule {
//       static constexpr ModuleInfo info{"NyLine32.DLL", 1, 30};
//       static constexpr LineParams defaults{...};       // the initialiser's record; its type is
//                                                         // the record every form takes
//       static Status run(Call& call);                   // the operation
//       // optional:
//       using Context = skew::Context;               // per-call state: the check fills it,
//       static Status check(Call& call, Context& c);     //   the operation receives it
//       static Status run(Call& call, Context& c);
//       static Status check(Call& call);                 // replaces validateImage
//       static constexpr bool anyDepth = true;            // DIB form accepts every bit count
//       static Status dibImage(Call& call, const ImageDescriptor& caller);
//                                                         // DIB form: builds call.image itself
//       static Status drawInBitmap(Call& call, platform::BitmapHandle bitmap);
//                                                         // bitmap form: works on the bitmap in
//                                                         // place, no bits copied out or back
//       static constexpr bool plainNeedsRecord = true;    // descriptor form: a missing record
//                                                         // fails before anything else, no box
//       using StatusWord = uint32_t;                     // the exports' status width (16 bits
//                                                         // unless declared)
//   };
//
// Each entry reads the tick count, checks its arguments (early failures show no box), decides on
// the report box from the caller's Quiet bit, builds the working descriptor, runs the check and
// then the operation, unlocks what the check locked, and shows the box. Entry<M>::Export holds the
// bodies of the C exports: each form inside guarded, narrowed to the module's status word.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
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

// The per-call state of a module that declares none.
struct NoContext {};

namespace detail {
template <class M>
struct ContextOf {
    using type = NoContext;
};
template <class M>
    requires requires { typename M::Context; }
struct ContextOf<M> {
    using type = typename M::Context;
};

template <class M>
struct StatusWordOf {
    using type = uint16_t;
};
template <class M>
    requires requires { typename M::StatusWord; }
struct StatusWordOf<M> {
    using type = typename M::StatusWord;
};
} // namespace detail

template <class M>
class Entry {
  public:
    // The module's record: the type of its defaults.
    using Record = std::remove_cv_t<decltype(M::defaults)>;
    using Context = typename detail::ContextOf<M>::type;
    using StatusWord = typename detail::StatusWordOf<M>::type;

    static uint32_t version() { return M::info.version(); }

    static Status init(Record* record, uint32_t length) {
        return initRecord(record, length, &M::defaults, sizeof M::defaults);
    }

    static Status plain(const ImageDescriptor* caller, const Record* record) {
        if constexpr (plainNeedsRecord()) {
            if (caller && !record) return StatusNoParameters;
        }
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        Call call;
        call.form = Form::Plain;
        call.params = callerRecord(record);
        std::memcpy(&call.image, caller, sizeof call.image);
        call.image.XResolution &= NY_RESOLUTION_MASK;
        return finish(operate(call), start, reportOn(*caller));
    }

    static Status bitmap(const ImageDescriptor* caller, const Record* record, platform::BitmapHandle bitmap) {
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        if (!record) return finish(StatusNoParameters, start, false);
        const bool on = reportOn(*caller);
        Call call;
        call.form = Form::Bitmap;
        call.params = callerRecord(record);
        platform::BitmapRecord description{};
        if constexpr (requires { M::drawInBitmap(call, bitmap); }) {
            // The module works on the bitmap itself: the descriptor only describes it.
            Status status = StatusNoBitmap;
            if (bitmap && platform::bitmapDescribe(bitmap, &description)) {
                call.image = bitmapDescriptor(description, *caller);
                status = operate(call, [&](Context&) { return M::drawInBitmap(call, bitmap); });
            }
            return finish(status, start, on);
        }
        if (!platform::bitmapDescribe(bitmap, &description)) return finish(StatusNoBitmap, start, on);
        const int64_t bytes = int64_t(description.height) * description.widthBytes;
        if (description.height < 0 || description.widthBytes < 0 || bytes > 0x7FFF'FFFF)
            return finish(StatusNoBitmap, start, on);
        const LockedBlock block(platform::MemFixed, static_cast<std::size_t>(bytes));
        void* pixels = block.address();
        if (!pixels) return finish(StatusNoMemory, start, on);
        Status status = StatusNoBitmap;
        if (bytes == 0 || platform::bitmapGetBits(bitmap, static_cast<long>(bytes), pixels) > 0) {
            call.image = bitmapDescriptor(description, *caller);
            call.image.Pixels = pixels;
            status = operate(call);
            if (status == StatusOk && call.writeBack && bytes > 0)
                platform::bitmapSetBits(bitmap, static_cast<long>(bytes), pixels);
        }
        return finish(status, start, on);
    }

    static Status dib(const ImageDescriptor* caller, const Record* record, const void* header) {
        const uint32_t start = platform::tickCount();
        if (!caller) return finish(StatusNoImage, start, false);
        if (!record) return finish(StatusNoParameters, start, false);
        if (!header) return finish(StatusNoBitmap, start, false);
        const bool on = reportOn(*caller);
        const auto* info = static_cast<const NyBitmapInfoHeader*>(header);
        Call call;
        call.form = Form::Dib;
        call.params = callerRecord(record);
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

    // The bodies of the C exports: nothing thrown crosses the interface, and the status comes in
    // the width the module's header declares (every status of those modules fits).
    struct Export {
        static uint32_t version() { return Entry::version(); }
        static StatusWord init(Record* record, uint32_t length) {
            return word([&] { return Entry::init(record, length); });
        }
        static StatusWord plain(const ImageDescriptor* caller, const Record* record) {
            return word([&] { return Entry::plain(caller, record); });
        }
        static StatusWord bitmap(const ImageDescriptor* caller, const Record* record,
                                 platform::BitmapHandle bitmap) {
            return word([&] { return Entry::bitmap(caller, record, bitmap); });
        }
        static StatusWord dib(const ImageDescriptor* caller, const Record* record, const void* header) {
            return word([&] { return Entry::dib(caller, record, header); });
        }

      private:
        template <class F>
        static StatusWord word(F&& body) noexcept {
            return static_cast<StatusWord>(guarded(std::forward<F>(body)));
        }
    };

  private:
    static constexpr bool anyDepth() {
        if constexpr (requires { M::anyDepth; })
            return M::anyDepth;
        else
            return false;
    }

    static constexpr bool plainNeedsRecord() {
        if constexpr (requires { M::plainNeedsRecord; })
            return M::plainNeedsRecord;
        else
            return false;
    }

    // The call keeps the caller's record as given: the exports of a module that writes results
    // back into its record (the measured skew, the text box) declare it writable, the others read.
    static void* callerRecord(const Record* record) { return const_cast<Record*>(record); }

    static bool reportOn(const ImageDescriptor& caller) { return reportWanted(caller); }

    static Status check(Call& call, Context& context) {
        if constexpr (requires { M::check(call, context); })
            return M::check(call, context);
        else if constexpr (requires { M::check(call); })
            return M::check(call);
        else
            return validateImage(call);
    }

    static Status run(Call& call, Context& context) {
        if constexpr (requires { M::run(call, context); })
            return M::run(call, context);
        else
            return M::run(call);
    }

    // Check (the module's own or the common one), operation, unlock.
    template <class Operation>
    static Status operate(Call& call, Operation&& operation) {
        Context context{};
        Status status = check(call, context);
        if (status == StatusOk) status = operation(context);
        call.unlock(); // (also on an exception: Call unlocks when it goes)
        return status;
    }

    static Status operate(Call& call) {
        return operate(call, [&](Context& context) { return run(call, context); });
    }

    static Status finish(Status status, uint32_t start, bool on) {
        report(M::info, status, start, on);
        return status;
    }
};

} // namespace ny::frame
