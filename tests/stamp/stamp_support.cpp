/*
 * Picture reads and writes single pixels at any depth, and stampModel uses that slow path to build
 * the result the real transfer must match byte for byte. ScriptedText replaces the platform's
 * fonts: it answers from preset sizes and failure flags, notes each request in mutable fields, and
 * paints its pattern into the caller's 1-bit bitmap. Model and service must be given the same
 * pattern and box. plainCall and dibCall fill a frame::Call that keeps pointers to the caller's
 * record and pixels, so these must outlive it.
 */
#include "tests/stamp/stamp_support.h"

#include <cstring>

#include "frame/image.h"

namespace ny::test {

// A stride of 0 asks for rows rounded up to 4 bytes: 45 pixels of 1 bit give (45 + 31) / 32 * 4 =
// 8. The guards hold 0xA5, so a stray write of another value shows up in a comparison of the whole
// memory.
Picture::Picture(int b, int w, int h, int s)
    : bits(b), width(w), height(h), stride(s ? s : (b * w + 31) / 32 * 4),
      memory(std::size_t(stride) * h + 2 * Guard, 0xA5) {}

uint32_t Picture::get(int x, int y) const {
    const uint8_t* r = const_cast<Picture*>(this)->row(y);
    switch (bits) {
    case 1:
        return r[x / 8] >> (lsbFirst ? x % 8 : 7 - x % 8) & 1;
    case 4:
        // The even pixel takes the high nibble unless lsbFirst swaps the pair: x = 3 reads the low
        // nibble by default and the high one with lsbFirst.
        return r[x / 2] >> ((x % 2 == 0) != lsbFirst ? 4 : 0) & 0xF;
    default: {
        uint32_t v = 0;
        // The lowest byte comes first in memory, so a 24-bit value 0x996633 is stored as 33 66 99.
        for (int b = 0; b < bits / 8; ++b) v |= uint32_t(r[x * (bits / 8) + b]) << 8 * b;
        return v;
    }
    }
}

void Picture::set(int x, int y, uint32_t value) {
    uint8_t* r = row(y);
    switch (bits) {
    case 1: {
        const uint8_t mask = uint8_t(1 << (lsbFirst ? x % 8 : 7 - x % 8));
        // Only the masked bit changes; the model relies on the neighbours in the byte staying as
        // they were.
        r[x / 8] = value & 1 ? r[x / 8] | mask : r[x / 8] & ~mask;
        break;
    }
    case 4: {
        const int shift = (x % 2 == 0) != lsbFirst ? 4 : 0;
        r[x / 2] = uint8_t((r[x / 2] & ~(0xF << shift)) | (value & 0xF) << shift);
        break;
    }
    default:
        for (int b = 0; b < bits / 8; ++b) r[x * (bits / 8) + b] = uint8_t(value >> 8 * b);
    }
}

void Picture::randomise(std::mt19937& rng) {
    // Row padding is randomised too, so writes there are noticed as well; the guards keep their
    // fill.
    for (std::size_t i = Guard; i < memory.size() - Guard; ++i) memory[i] = uint8_t(rng());
}

// The answer is a pure hash of seed, column and row. Renderer and model can therefore ask in any
// order, and any number of times, and still agree.
Pattern randomPattern(uint32_t seed) {
    return [seed](int i, int row) {
        uint32_t h = seed ^ uint32_t(i) * 0x9E3779B1u ^ uint32_t(row) * 0x85EBCA77u;
        h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
        return (h & 1) != 0;
    };
}

void stampModel(Picture& picture, int x, int y, int width, int height, const Pattern& pattern, uint32_t ink,
                uint32_t paper, bool transparent) {
    // At 1 bit the cell is the opposite of the ink and is drawn even when transparency is asked
    // for: ink 0 gives paper 1.
    if (picture.bits == 1) paper = ink ^ 1, transparent = false;
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width; ++i) {
            const int px = x + i, py = y + row;
            // Clipping skips pixels but never shifts the pattern: with x = -3, columns 0 to 2 are
            // dropped and pattern column 3 lands on picture column 0.
            if (px < 0 || px >= picture.width || py < 0 || py >= picture.height) continue;
            const bool text = pattern(i, row);
            if (text)
                picture.set(px, py, ink);
            else if (!transparent)
                picture.set(px, py, paper);
        }
}

bool ScriptedText::systemFont(platform::FontDescription& out) const {
    if (systemFontFails) return false;
    out = platform::FontDescription{};
    out.height = 16;
    out.width = 7;
    out.weight = 700;
    out.charSet = 0xEE;        // kept by the module
    out.pitchAndFamily = 0x22; // kept by the module
    std::strcpy(out.faceName, "System");
    return true;
}

// The request is recorded even when it is set to fail, but openFonts counts successes only, so it
// returns to 0 once each created font is deleted.
platform::FontHandle ScriptedText::createFont(const platform::FontDescription& description) const {
    fonts.push_back(description);
    if (fontFails) return nullptr;
    ++openFonts;
    // The handle is the number of requests so far, hence never null, and no real font stands
    // behind it.
    return reinterpret_cast<platform::FontHandle>(std::uintptr_t(fonts.size()));
}

void ScriptedText::deleteFont(platform::FontHandle) const {
    --openFonts;
}

bool ScriptedText::extent(platform::FontHandle, std::string_view line, platform::TextExtent& out) const {
    lastLine = std::string(line);
    if (extentFails) return false;
    out = {width, height};
    return true;
}

bool ScriptedText::draw(platform::BitmapHandle, platform::FontHandle, int32_t x, int32_t y,
                        std::string_view line, uint32_t textColour, uint32_t backColour,
                        bool transparent) const {
    ++draws;
    lastLine = std::string(line);
    drawX = x, drawY = y, drawText = textColour, drawBack = backColour, drawTransparent = transparent;
    return true;
}

bool ScriptedText::render(platform::FontHandle, int32_t x, std::string_view line, int32_t bitsWidth,
                          int32_t bitsHeight, uint8_t* bits) const {
    ++renders;
    lastLine = std::string(line);
    if (renderFails) return false;
    // The cell, as measured; the working bitmap must hold it.
    if (x < 0 || x + width > bitsWidth || height > bitsHeight || bitsWidth % 32) return false;
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width; ++i) {
            const int px = x + i;
            uint8_t& byte = bits[std::size_t(row) * (bitsWidth / 8) + px / 8];
            const uint8_t mask = uint8_t(0x80 >> px % 8);
            // Text clears its bit and the cell sets it, most significant bit first: x = 5 and i =
            // 0 touch mask 0x04. Bits outside the cell keep what the caller put there.
            byte = pattern(i, row) ? byte & ~mask : byte | mask;
        }
    return true;
}

void plainCall(frame::Call& call, const ImageDescriptor& image, StampParams* record) {
    call.form = frame::Form::Plain;
    call.params = record;
    call.image = image;
    call.image.XResolution &= NY_RESOLUTION_MASK;
}

void dibCall(frame::Call& call, const NyBitmapInfoHeader* header, void* pixels, StampParams* record,
             uint32_t xResolution) {
    call.form = frame::Form::Dib;
    call.params = record;
    call.dib = header;
    ImageDescriptor& image = call.image;
    image.Width = header->biWidth < 0 ? -header->biWidth : header->biWidth;
    // A negative height marks rows stored top first; the descriptor takes the magnitude, so -7
    // becomes 7, and the sign stays readable through call.dib.
    image.Height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    image.Rows = uint32_t(image.Height);
    image.BytesPerRow = (header->biBitCount * image.Width + 31) / 32 * 4;
    image.Planes = header->biPlanes;
    image.BitsPerPixel = header->biBitCount;
    image.Pixels = pixels;
    image.XResolution = xResolution & NY_RESOLUTION_MASK;
    image.Size = sizeof image;
    // The colour table is read directly behind the header, so a 1-bit header must be followed by
    // its entries, filled in before this call.
    image.PaperIsOne = header->biBitCount == 1
                           ? frame::paperIsOneFromColourTable(reinterpret_cast<const NyRgbQuad*>(header + 1))
                           : 1;
}

DibHeader::DibHeader(int bits, int width, int height, uint32_t compression) {
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bits);
    header.biCompression = compression;
}

StampParams stampRecord(uint32_t flags) {
    StampParams record;
    NyStampInit32(&record, sizeof record);
    record.Flags = flags;
    return record;
}

} // namespace ny::test
