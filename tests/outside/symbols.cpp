/*
 * Paints a Code One symbol, places it on a page and reads the page back, so that a test can
 * compare the bytes it put in with the bytes that come out. Writing takes two calls to the writer,
 * one for the area the symbol needs and one to paint into an image of that size. Reading describes
 * the page as a bitmap with a matching colour table, and copies each result before the reader's
 * list is released. Failures come back in the outcome's status and are not asserted here.
 */
#include "tests/outside/symbols.h"

#include <cmath>
#include <cstring>

#include "nyvorn/codeone.h"

namespace ny::test {

WrittenSymbol writeSymbol(const std::vector<uint8_t>& data, uint32_t version, uint32_t flags, uint32_t append,
                          int module) {
    WrittenSymbol out;
    CodeOneWriteParams record;
    NyCodeOneWriteInit(&record, sizeof record);
    // An empty vector may give a null data pointer, so a message of no bytes passes the address of
    // an empty string with length 0.
    record.Data = data.empty() ? reinterpret_cast<const void*>("") : data.data();
    record.DataLength = uint32_t(data.size());
    record.Version = version;
    record.Flags = flags;
    record.Append = append;
    record.ModuleSize = uint32_t(module); // thousandths of an inch at 1000 dpi: pixels
    // The size must be known before the real image exists, so a small image supplies the
    // descriptor for the first call.
    BitImage probe(8, 8);
    ImageDescriptor d = probe.descriptor(1000 | NY_QUIET);
    if ((out.status = NyCodeOneWriteGetSize(&d, &record)) != 0) return out;
    out.image = BitImage(record.AreaWidth, record.AreaHeight);
    d = out.image.descriptor(1000 | NY_QUIET);
    // The size call left its answer in these fields, and the image above was made from it. They
    // are cleared only now, before the record is used again.
    record.AreaLeft = record.AreaTop = 0;
    record.AreaWidth = record.AreaHeight = 0;
    out.status = NyCodeOneWrite(&d, &record);
    return out;
}

void placeSymbol(BitImage& page, const BitImage& symbol, double cx, double cy, double degrees, double scale) {
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double hw = symbol.width / 2.0, hh = symbol.height / 2.0;
    // Half the diagonal covers the symbol at any angle, and the 2 extra pixels make up for
    // rounding at the edges.
    const double reach = std::hypot(hw, hh) * scale + 2;
    for (int y = int(cy - reach); y <= int(cy + reach); ++y)
        for (int x = int(cx - reach); x <= int(cx + reach); ++x) {
            if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
            // From the page pixel's centre back into the symbol.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // The turn is undone here, so every page pixel gets a value and no holes appear when
            // scaling up. At 90 degrees c is 0 and s is 1: a pixel 10 to the right of the centre
            // takes sy = hh - 10 at scale 1, so the symbol's top ends up on the right.
            const double sx = (c * dx + s * dy) / scale + hw, sy = (-s * dx + c * dy) / scale + hh;
            if (sx < 0 || sy < 0 || sx >= symbol.width || sy >= symbol.height) continue;
            page.setInk(x, y, symbol.ink(int(sx), int(sy)));
        }
}

void invert(BitImage& page) {
    // The page's paperIsOne stays as it was, so readPage builds the same colour table and the
    // reader sees light modules on dark paper.
    for (uint8_t& b : page.bytes) b = uint8_t(~b);
}

ReadOutcome readPage(const BitImage& page, uint32_t flags, bool header, SymbolReadParams* given) {
    HeaderBuffer h{};
    h.Header.biSize = sizeof h.Header;
    h.Header.biWidth = page.width;
    h.Header.biHeight = -page.height;
    h.Header.biPlanes = 1;
    h.Header.biBitCount = 1;
    const NyRgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0};
    h.ColourTable[0] = page.paperIsOne ? black : white;
    h.ColourTable[1] = page.paperIsOne ? white : black;
    ImageDescriptor d = const_cast<BitImage&>(page).descriptor();
    SymbolReadParams own{};
    own.Length = sizeof own;
    own.Flags = flags;
    // A caller's own record is used as it stands: its Length and Flags must already be set, and
    // the `flags` argument has no effect on it.
    SymbolReadParams& record = given ? *given : own;
    ReadOutcome out;
    out.status = Ny7ReadDIB(&d, &record, header ? &h : nullptr);
    out.rejected = record.Rejected;
    out.outcome = record.Outcome;
    const auto* at = static_cast<const uint8_t*>(record.Results);
    for (uint32_t i = 0; i < record.SymbolCount; ++i) {
        ReadEntry e;
        std::memcpy(&e.header, at, sizeof e.header);
        e.data.assign(at + sizeof e.header, at + sizeof e.header + e.header.DataLength);
        out.entries.push_back(e);
        // Entries differ in length with their data, so the step is the size each entry states for
        // itself.
        at += e.header.EntrySize;
    }
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    return out;
}

std::string show(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[8];
    for (uint8_t b : bytes) {
        // The backslash is escaped too, as \x5C, so different bytes can't show as the same text.
        if (b >= 32 && b < 127 && b != '\\') {
            s += char(b);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        }
    }
    return s;
}

} // namespace ny::test
