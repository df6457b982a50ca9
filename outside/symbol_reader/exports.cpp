// The exports of Ny7r32: checks of the record, the descriptor and the header, the working
// picture, the search, and the result list handed to the caller.
#include <cmath>
#include <cstring>

#include "frame/entry.h"
#include "nyvorn/symbol_reader.h"
#include "outside/symbol_reader/picture.h"
#include "outside/symbol_reader/reader.h"
#include "platform/platform.h"

using namespace ny;
using namespace ny::symbol_reader;

namespace {

// Whether the caller's Length covers a field.
template <class T>
bool covers(const SymbolReadParams& r, const T& field) {
    // A field counts only when its last byte lies within Length, so a record that ends in the
    // middle of a field is treated as not having that field at all.
    const auto offset = reinterpret_cast<const uint8_t*>(&field) - reinterpret_cast<const uint8_t*>(&r);
    return r.Length >= offset + sizeof(T);
}

// The weights add up to 256 and the 128 rounds to nearest, so the result cannot leave the byte:
// white gives (255 * 256 + 128) >> 8 = 255, pure red 77.
uint8_t luminance(const NyRgbQuad& q) {
    return uint8_t((77u * q.Red + 151u * q.Green + 28u * q.Blue + 128) >> 8);
}

// The picture's geometry and colours from the header, or from the descriptor without one.
uint32_t describe(const ImageDescriptor& d, const HeaderBuffer* header, bool doubled, Source& s,
                  int64_t& rowBytes) {
    int64_t width, height;
    bool bottomUp = false;
    if (header) {
        const NyBitmapInfoHeader& h = header->Header;
        if (h.biSize != sizeof(NyBitmapInfoHeader)) return StatusSymbolHeader;
        width = h.biWidth, height = h.biHeight;
        if (width <= 0) return StatusSymbolWidth; // a negative width is no picture either
        if (height == 0) return StatusSymbolHeight;
        if (h.biPlanes != 1) return StatusSymbolPlanes;
        s.bitCount = h.biBitCount;
        if (h.biCompression != frame::BiRgb) return StatusSymbolDepth;
        // Rows of a bitmap with a positive height are stored from the bottom up. The sign is noted
        // here, before the next line drops it, and later turns the row step negative.
        bottomUp = height > 0;
        height = height < 0 ? -height : height;
        rowBytes = frame::dibRowBytes(s.bitCount, width);
        if (s.bitCount == 1) {
            // One-bit pixels need no luminance table, only which of the two colours is the darker;
            // two equally bright entries count as one being light.
            s.oneIsDark = luminance(header->ColourTable[1]) < luminance(header->ColourTable[0]);
        } else if (s.bitCount == 4 || s.bitCount == 8) {
            for (int i = 0; i < (1 << s.bitCount); ++i) s.luminance[i] = luminance(header->ColourTable[i]);
        }
    } else {
        width = d.Width, height = d.Height;
        if (width <= 0) return StatusSymbolWidth;
        if (height <= 0) return StatusSymbolHeight;
        if (d.Planes != 1) return StatusSymbolPlanes;
        s.bitCount = d.BitsPerPixel;
        // No colour table to say what the levels of 4 bits are.
        if (s.bitCount != 1 && s.bitCount != 8 && s.bitCount != 24) return StatusSymbolDepth;
        rowBytes = d.BytesPerRow;
        // A row must hold all its pixels, part bytes rounded up: 13 pixels of 1 bit need (13 + 7)
        // / 8 = 2 bytes. Padding beyond that is accepted, with no multiple of 4 asked for.
        if (rowBytes < (int64_t(s.bitCount) * width + 7) / 8) return StatusSymbolBytesPerRow;
        s.lsbFirst = d.LsbFirst != 0;
        s.oneIsDark = d.PaperIsOne == 0;
        for (int i = 0; i < 256; ++i) s.luminance[i] = uint8_t(i);
    }
    // This catches depths from a header, such as 16 or 32 bits; the descriptor's branch has
    // already applied its own, narrower list.
    if (s.bitCount != 1 && s.bitCount != 4 && s.bitCount != 8 && s.bitCount != 24) return StatusSymbolDepth;
    const int64_t scale = doubled ? 2 : 1;
    // Sides and pixels are limited as they will be after doubling, so 3000 x 2000 counts as 6000 x
    // 4000, while the bytes are those of the picture as given. The sides are tested first, so the
    // pixel product is formed only from bounded numbers.
    if (width * scale > NY_SYMBOL_MAX_SIDE || height * scale > NY_SYMBOL_MAX_SIDE ||
        width * height * scale * scale > NY_SYMBOL_MAX_PIXELS || rowBytes * height > NY_SYMBOL_MAX_BYTES)
        return StatusSymbolTooLarge;
    // Held within NY_SYMBOL_MAX_BYTES, the step fits an address difference on every target.
    s.rowStep = static_cast<std::ptrdiff_t>(bottomUp ? -rowBytes : rowBytes);
    s.width = int(width);
    s.height = int(height);
    return StatusOk;
}

// The result list: one block, entries of a 40-byte header, the data and a zero byte, each
// rounded up to 4 bytes.
uint32_t handOut(const ReadReport& report, SymbolReadParams& record) {
    // This sum must use the same rounding as EntrySize below, or the copying would run past the
    // block. Ten data bytes take 40 + 10 + 1 = 51, rounded up to 52.
    std::size_t bytes = 0;
    for (const Symbol& s : report.symbols) bytes += (sizeof(SymbolResult) + s.data.size() + 1 + 3) / 4 * 4;
    if (report.symbols.empty()) return StatusOk;
    // The zeroed memory supplies the byte after each entry's data and the padding, which the loop
    // below never writes.
    NyMemoryHandle handle = platform::memAlloc(platform::MemMoveable | platform::MemZeroInit, bytes);
    auto* block = static_cast<uint8_t*>(handle ? platform::memLock(handle) : nullptr);
    if (!block) {
        if (handle) platform::memFree(handle);
        return StatusNoMemory;
    }
    uint8_t* at = block;
    for (const Symbol& s : report.symbols) {
        SymbolResult r{};
        r.Symbology = NY_SYMBOLOGY_CODE_ONE;
        r.Version = uint32_t(s.placement.version);
        r.Corrected = uint32_t(s.corrected);
        // Rounding can reach a full turn, which the remainder brings back: 359.6 becomes 360 and
        // then 0.
        r.Rotation = uint32_t(std::lround(s.rotation)) % 360;
        r.DataLength = uint32_t(s.data.size());
        r.CentreX = int32_t(std::lround(s.centreX));
        r.CentreY = int32_t(std::lround(s.centreY));
        r.AppendPosition = uint8_t(s.position);
        r.AppendCount = uint8_t(s.count);
        r.Properties = uint16_t((s.placement.invert ? NY_SYMBOL_LIGHT_ON_DARK : 0) |
                                (s.append ? NY_SYMBOL_APPEND : 0) | (s.header234 ? NY_SYMBOL_HEADER234 : 0));
        // Hundredths of a pixel: a module of 2.5 pixels is handed out as 250.
        r.ModuleSize = uint32_t(std::lround(s.moduleSize * 100));
        r.EntrySize = uint32_t((sizeof r + s.data.size() + 1 + 3) / 4 * 4);
        std::memcpy(at, &r, sizeof r);
        if (!s.data.empty()) std::memcpy(at + sizeof r, s.data.data(), s.data.size());
        at += r.EntrySize;
    }
    // The record is filled only once the block is complete. The block stays locked, since Results
    // is its address; Ny7ReadFreeMemory undoes both the lock and the allocation.
    record.SymbolCount = uint32_t(report.symbols.size());
    record.Results = block;
    record.ResultsHandle = handle;
    return StatusOk;
}

uint32_t readEntry(ImageDescriptor* descriptor, SymbolReadParams* record, HeaderBuffer* header) {
    // Taken before anything else, so that preparing the picture counts towards the time limit too.
    const uint32_t start = platform::tickCount();
    if (!record) return StatusNoParameters;
    // ResultsHandle is written just below, so a record that does not reach it is refused
    // untouched. Later fields are optional, each tested before use.
    if (!covers(*record, record->ResultsHandle)) return StatusSymbolRecordTooShort;
    // Cleared ahead of the remaining checks, so that each later error return leaves the caller an
    // empty list.
    record->SymbolCount = 0;
    record->Results = nullptr;
    record->ResultsHandle = nullptr;
    const bool outputs = covers(*record, record->Outcome);
    if (covers(*record, record->Rejected)) record->Rejected = 0;
    if (outputs) record->Outcome = 0;
    if (!descriptor) return StatusNoImage;

    ReadOptions options;
    options.start = start;
    if (covers(*record, record->MinModule) && record->MinModule > 3) options.minModule = record->MinModule;
    if (covers(*record, record->MaxModule)) options.maxModule = record->MaxModule;
    if (covers(*record, record->MaxSymbols)) options.maxSymbols = record->MaxSymbols;
    const uint32_t flags = covers(*record, record->Flags) ? record->Flags : 0;
    options.bothPolarities = flags & NY_SYMBOL_READ_BOTH_POLARITIES;
    if ((flags & NY_SYMBOL_READ_TIME_LIMIT) && covers(*record, record->Option))
        options.timeLimit = record->Option;

    Source source;
    int64_t rowBytes = 0;
    const bool small = flags & NY_SYMBOL_READ_SMALL_MODULES;
    // This replaces the caller's MinModule, because the search then runs on the doubled picture,
    // where 1.5 pixels measure 3.
    if (small) options.minModule = 3; // modules of 1.5 pixels and more in the picture as given
    if (const uint32_t s = describe(*descriptor, header, small, source, rowBytes); s != StatusOk) return s;

    // The pixels: the address, or the handle locked for the call.
    const uint8_t* pixels = static_cast<const uint8_t*>(descriptor->Pixels);
    NyMemoryHandle locked = nullptr;
    // An address given by the caller wins over the handle. Only a lock taken here is remembered,
    // so nothing else gets unlocked.
    if (!pixels && descriptor->MemoryHandle) {
        pixels = static_cast<const uint8_t*>(platform::memLock(descriptor->MemoryHandle));
        if (pixels) locked = descriptor->MemoryHandle;
    }
    if (!pixels) return StatusSymbolNoPixels;
    struct Unlock {
        NyMemoryHandle h;
        // Runs on every way out from here on, including an exception, so the caller's handle does
        // not stay locked.
        ~Unlock() {
            if (h) platform::memUnlock(h);
        }
    } unlock{locked};
    // For bottom-up rows the top row is the last one stored: with 100 rows of 52 bytes it starts
    // at byte 5148, and the step of -52 leads back to the start.
    source.firstRow = source.rowStep < 0 ? pixels + (int64_t(source.height) - 1) * rowBytes : pixels;

    Picture picture;
    makePicture(source, picture, (flags & NY_SYMBOL_READ_LOCAL_THRESHOLD) != 0);
    ReadReport report;
    if (small) {
        Picture doubled;
        doublePicture(picture, doubled);
        picture = Picture{}; // its memory is not needed during the search
        // The caller's limit is in pixels of the picture as given, so it doubles with the picture.
        if (options.maxModule > 0) options.maxModule *= 2;
        report = readSymbols(doubled, options);
        // Back to pixels of the picture as given: a centre at 301 becomes 150.5 and a module of 3
        // becomes 1.5. The rotation is unaffected, as both directions were scaled alike.
        for (Symbol& s : report.symbols) {
            s.centreX /= 2;
            s.centreY /= 2;
            s.moduleSize /= 2;
        }
    } else {
        report = readSymbols(picture, options);
    }
    // Written before the list is built, so these counts and flags stand even when the memory for
    // the results cannot be had.
    if (covers(*record, record->Rejected)) record->Rejected = report.rejected;
    if (outputs)
        record->Outcome = (report.timedOut ? NY_SYMBOL_OUTCOME_TIME_LIMIT : 0u) |
                          (report.full ? NY_SYMBOL_OUTCOME_MAX_SYMBOLS : 0u);
    return handOut(report, *record);
}

} // namespace

extern "C" {

NY_API uint32_t NY_CALL Ny7ReadDIB(ImageDescriptor* descriptor, SymbolReadParams* record,
                                   HeaderBuffer* header) {
    const uint32_t status = frame::guarded([&] { return readEntry(descriptor, record, header); });
    if (status == StatusNoMemory || status == StatusInternalError) {
        // Whatever failed, the caller gets an empty list.
        if (record && covers(*record, record->ResultsHandle) && record->ResultsHandle) {
            platform::memUnlock(record->ResultsHandle);
            platform::memFree(record->ResultsHandle);
        }
        if (record && covers(*record, record->ResultsHandle)) {
            record->SymbolCount = 0;
            record->Results = nullptr;
            record->ResultsHandle = nullptr;
        }
    }
    return status;
}

NY_API void NY_CALL Ny7ReadFreeMemory(NyMemoryHandle* handle, void** results) {
    NyMemoryHandle h = handle ? *handle : nullptr;
    void* address = results ? *results : nullptr;
    // The address alone is enough to free the list, as the handle can be found from it.
    if (!h && address) h = platform::memHandle(address);
    // Both variables of the caller are cleared before the release, so a second call with them
    // finds nothing and returns.
    if (handle) *handle = nullptr;
    if (results) *results = nullptr;
    if (!h) return;
    if (address) platform::memUnlock(h);
    platform::memFree(h);
}
}
