// The forms a picture may take (row order, bit order, polarity of the colour table, 4, 8 and 24
// bits per pixel, a memory handle instead of an address) give the same symbols; bad records,
// descriptors and headers give their documented status, an empty list and no leaked memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "nyvorn/platform.h"
#include "tests/codeone/messages.h"
#include "tests/outside/symbols.h"

using namespace ny::test;

namespace {

// A page with three symbols, one of them light on dark inside a dark box.
BitImage threeSymbols() {
    std::mt19937 rng(41);
    BitImage page(820, 400);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> message = randomMessage(rng, MessageKind::Mixed, 20 + 10 * size_t(i));
        WrittenSymbol w = writeSymbol(message, 0, 0, 0, 10);
        EXPECT_EQ(w.status, 0u);
        if (i == 2) {
            invert(w.image);
            for (int y = 60; y < 340; ++y)
                for (int x = 560; x < 800; ++x) page.setInk(x, y);
        }
        placeSymbol(page, w.image, 140 + 270 * i, 200, 3.0 + 90 * i, 0.5);
    }
    return page;
}

// A device-independent bitmap of the page at `bits` per pixel: dark and light pixels take the
// colour-table entries (or, at 24 bits, the colours) given; rows bottom-up unless `topDown`.
struct Dib {
    HeaderBuffer header{};
    std::vector<uint8_t> pixels;
};

Dib makeDib(const BitImage& page, int bits, bool topDown, int darkIndex, int lightIndex) {
    Dib d;
    NyBitmapInfoHeader& h = d.header.Header;
    h.biSize = sizeof h;
    h.biWidth = page.width;
    h.biHeight = topDown ? -page.height : page.height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    const NyRgbQuad dark{90, 30, 20, 0}, light{230, 235, 240, 0}; // dark blue on a paper tone
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i)
            d.header.ColourTable[i] = NyRgbQuad{uint8_t(i), 128, uint8_t(255 - i), 0};
        d.header.ColourTable[darkIndex] = dark;
        d.header.ColourTable[lightIndex] = light;
    }
    const int stride = (bits * page.width + 31) / 32 * 4;
    d.pixels.assign(size_t(stride) * size_t(page.height), 0);
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = d.pixels.data() + size_t(topDown ? y : page.height - 1 - y) * size_t(stride);
        for (int x = 0; x < page.width; ++x) {
            const bool ink = page.ink(x, y);
            const int index = ink ? darkIndex : lightIndex;
            if (bits == 1) {
                if (index) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (bits == 4) {
                row[x / 2] |= uint8_t(x % 2 ? index : index << 4);
            } else if (bits == 8) {
                row[x] = uint8_t(index);
            } else {
                const NyRgbQuad& c = ink ? dark : light;
                row[3 * x] = c.Blue, row[3 * x + 1] = c.Green, row[3 * x + 2] = c.Red;
            }
        }
    }
    return d;
}

struct Read {
    uint32_t status = 0;
    SymbolReadParams record{};
    std::vector<ReadEntry> entries;
};

Read read(ImageDescriptor* d, HeaderBuffer* h, uint32_t length = sizeof(SymbolReadParams),
          uint32_t flags = 0) {
    Read r;
    r.record.Length = length;
    r.record.Flags = NY_SYMBOL_READ_BOTH_POLARITIES | flags;
    r.record.SymbolCount = 99; // whatever the caller left there is replaced
    r.status = Ny7ReadDIB(d, &r.record, h);
    const auto* at = static_cast<const uint8_t*>(r.record.Results);
    for (uint32_t i = 0; i < r.record.SymbolCount; ++i) {
        ReadEntry e;
        std::memcpy(&e.header, at, sizeof e.header);
        e.data.assign(at + sizeof e.header, at + sizeof e.header + e.header.DataLength);
        EXPECT_EQ(at[sizeof e.header + e.header.DataLength], 0) << "data end with a zero byte";
        r.entries.push_back(e);
        at += e.header.EntrySize;
    }
    Ny7ReadFreeMemory(&r.record.ResultsHandle, &r.record.Results);
    EXPECT_EQ(r.record.Results, nullptr);
    EXPECT_EQ(r.record.ResultsHandle, nullptr);
    return r;
}

void expectSame(const Read& r, const ReadOutcome& reference, const std::string& what) {
    ASSERT_EQ(r.status, 0u) << what;
    ASSERT_EQ(r.entries.size(), reference.entries.size()) << what;
    for (size_t i = 0; i < r.entries.size(); ++i) {
        EXPECT_EQ(r.entries[i].data, reference.entries[i].data) << what;
        EXPECT_EQ(std::memcmp(&r.entries[i].header, &reference.entries[i].header, sizeof(SymbolResult)), 0)
            << what;
    }
}

} // namespace

TEST(SymbolReaderInput, EveryFormOfPictureGivesTheSameSymbols) {
    const BitImage page = threeSymbols();
    const ReadOutcome reference = readPage(page);
    ASSERT_EQ(reference.entries.size(), 3u);
    EXPECT_EQ(reference.entries[2].header.Properties & NY_SYMBOL_LIGHT_ON_DARK, NY_SYMBOL_LIGHT_ON_DARK);

    struct Form {
        const char* name;
        int bits;
        bool topDown;
        int dark, light;
    } forms[] = {
        {"1 bit, bottom-up, white at 0", 1, false, 1, 0},
        {"1 bit, top-down, white at 1", 1, true, 0, 1},
        {"4 bits", 4, false, 3, 12},
        {"8 bits", 8, true, 200, 17},
        {"24 bits", 24, false, 0, 0},
    };
    for (const Form& f : forms) {
        Dib dib = makeDib(page, f.bits, f.topDown, f.dark, f.light);
        ImageDescriptor d{};
        d.Size = sizeof d;
        d.Pixels = dib.pixels.data();
        expectSame(read(&d, &dib.header), reference, f.name);
    }

    // The same bits behind a memory handle.
    Dib dib = makeDib(page, 1, false, 1, 0);
    NyMemoryHandle handle = NyPlatformMemAlloc(NY_MEM_MOVEABLE, dib.pixels.size());
    std::memcpy(NyPlatformMemLock(handle), dib.pixels.data(), dib.pixels.size());
    NyPlatformMemUnlock(handle);
    ImageDescriptor d{};
    d.Size = sizeof d;
    d.MemoryHandle = handle;
    expectSame(read(&d, &dib.header), reference, "memory handle");
    EXPECT_EQ(NyPlatformMemLockCount(handle), 0) << "the handle is unlocked again";
    NyPlatformMemFree(handle);

    // No header: the descriptor's own bit order and polarity.
    for (bool paperIsOne : {false, true})
        for (bool lsbFirst : {false, true}) {
            BitImage copy(page.width, page.height, paperIsOne, lsbFirst);
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < page.width; ++x) copy.setInk(x, y, page.ink(x, y));
            ImageDescriptor plain = copy.descriptor();
            expectSame(read(&plain, nullptr), reference,
                       std::string("descriptor only") + (paperIsOne ? ", paper is one" : "") +
                           (lsbFirst ? ", least significant bit first" : ""));
        }
}

// A grey board lit unevenly, its light falling from full to 45 % across the picture, with light
// ink (60 % of the paper's level): one threshold for the whole picture loses symbols, the local
// threshold reads them all, at 8 and at 24 bits.
TEST(SymbolReaderInput, LocalThresholdReadsLightInkOnUnevenlyLitBoards) {
    const BitImage page = threeSymbols();
    const ReadOutcome reference = readPage(page);
    ASSERT_EQ(reference.entries.size(), 3u);
    for (int bits : {8, 24}) {
        Dib dib = makeDib(page, bits, true, 0, 0);
        for (int i = 0; i < 256; ++i)
            dib.header.ColourTable[i] = NyRgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        const int stride = (bits * page.width + 31) / 32 * 4;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const double paper = 250 * (1.0 - 0.55 * x / (page.width - 1));
                const auto level = uint8_t(page.ink(x, y) ? 0.6 * paper : paper);
                uint8_t* at = dib.pixels.data() + size_t(y) * size_t(stride) + size_t(x) * size_t(bits / 8);
                std::memset(at, level, size_t(bits / 8));
            }
        ImageDescriptor d{};
        d.Size = sizeof d;
        d.Pixels = dib.pixels.data();
        const std::string what = std::to_string(bits) + " bits";
        const Read global = read(&d, &dib.header);
        EXPECT_LT(global.entries.size(), 3u)
            << what << ": one threshold reads them all; the board is too easy";
        const Read local = read(&d, &dib.header, sizeof(SymbolReadParams), NY_SYMBOL_READ_LOCAL_THRESHOLD);
        ASSERT_EQ(local.status, 0u) << what;
        ASSERT_EQ(local.entries.size(), 3u) << what;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(local.entries[i].data, reference.entries[i].data) << what;
    }
}

TEST(SymbolReaderInput, BadInputGivesItsStatusAndAnEmptyList) {
    BitImage page = threeSymbols();
    Dib dib = makeDib(page, 1, true, 1, 0);
    const long blocks = NyPlatformMemBlockCount();
    struct Case {
        const char* name;
        uint32_t status;
        std::function<void(ImageDescriptor&, HeaderBuffer&, bool& useHeader, bool& useDescriptor)> change;
    } cases[] = {
        {"no descriptor", 20, [](auto&, auto&, bool&, bool& useDescriptor) { useDescriptor = false; }},
        {"empty picture (zeroed descriptor and header)", 21,
         [](ImageDescriptor& d, HeaderBuffer& h, bool&, bool&) {
             d = ImageDescriptor{};
             d.Size = sizeof d;
             h = HeaderBuffer{};
             h.Header.biSize = 40;
         }},
        {"negative width", 21, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biWidth = -5; }},
        {"height 0", 22, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biHeight = 0; }},
        {"no pixels", 24, [](ImageDescriptor& d, auto&, bool&, bool&) { d.Pixels = nullptr; }},
        {"16 bits per pixel", 25, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biBitCount = 16; }},
        {"2 bits per pixel", 25, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biBitCount = 2; }},
        {"compressed", 25, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biCompression = 1; }},
        {"two planes", 26, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biPlanes = 2; }},
        {"core header", 32, [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biSize = 12; }},
        {"descriptor only, 4 bits", 25,
         [](ImageDescriptor& d, auto&, bool& useHeader, bool&) { useHeader = false, d.BitsPerPixel = 4; }},
        {"descriptor only, rows too short", 23,
         [](ImageDescriptor& d, auto&, bool& useHeader, bool&) { useHeader = false, d.BytesPerRow = 10; }},
        {"descriptor only, height 0", 22,
         [](ImageDescriptor& d, auto&, bool& useHeader, bool&) { useHeader = false, d.Height = 0; }},
        {"descriptor only, planes 0", 26,
         [](ImageDescriptor& d, auto&, bool& useHeader, bool&) { useHeader = false, d.Planes = 0; }},
        // Beyond the largest picture: refused before a pixel is read (the pixels are the page's).
        {"wider than the largest side", 86,
         [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biWidth = NY_SYMBOL_MAX_SIDE + 1; }},
        {"taller than the largest side", 86,
         [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biWidth = 8, h.Header.biHeight = -32769; }},
        {"more pixels than the largest", 86,
         [](auto&, HeaderBuffer& h, bool&, bool&) { h.Header.biWidth = 16385, h.Header.biHeight = 16384; }},
        {"descriptor only, a pixel block beyond the largest", 86,
         [](ImageDescriptor& d, auto&, bool& useHeader, bool&) {
             useHeader = false, d.BytesPerRow = int32_t(NY_SYMBOL_MAX_BYTES / d.Height + 1);
         }},
    };
    for (const Case& c : cases) {
        ImageDescriptor d = page.descriptor();
        HeaderBuffer h = dib.header;
        d.Pixels = dib.pixels.data();
        bool useHeader = true, useDescriptor = true;
        c.change(d, h, useHeader, useDescriptor);
        const ImageDescriptor before = d;
        const Read r = read(useDescriptor ? &d : nullptr, useHeader ? &h : nullptr);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.record.SymbolCount, 0u) << c.name;
        EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0) << c.name << ": the descriptor was written";
    }

    // A handle that cannot be locked; no memory for the result list.
    ImageDescriptor d{};
    d.Size = sizeof d;
    d.MemoryHandle = NyPlatformMemAlloc(NY_MEM_MOVEABLE, dib.pixels.size());
    NyPlatformFailAfter(NyFaultMemLock, 1);
    EXPECT_EQ(read(&d, &dib.header).status, 24u);
    NyPlatformFailAfter(NyFaultMemLock, 0);
    NyPlatformMemFree(d.MemoryHandle);
    d.MemoryHandle = nullptr;
    d.Pixels = dib.pixels.data();
    NyPlatformFailAfter(NyFaultMemAlloc, 1);
    const Read noMemory = read(&d, &dib.header);
    NyPlatformFailAfter(NyFaultMemAlloc, 0);
    EXPECT_EQ(noMemory.status, 92u);
    EXPECT_EQ(noMemory.record.SymbolCount, 0u);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks) << "a block was left allocated";

    // The record: missing, or too short for the results (then left untouched).
    EXPECT_EQ(Ny7ReadDIB(&d, nullptr, &dib.header), 10u);
    SymbolReadParams shortRecord{};
    shortRecord.Length = 40;
    shortRecord.SymbolCount = 7;
    EXPECT_EQ(Ny7ReadDIB(&d, &shortRecord, &dib.header), 11u);
    EXPECT_EQ(shortRecord.SymbolCount, 7u);
    // A record of Kelvaro's 56 bytes on this target: the outputs it covers are written.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(read(&d, &dib.header, 56).entries.size(), 3u);
    }
    const Read covered = read(&d, &dib.header, offsetof(SymbolReadParams, Rejected));
    EXPECT_EQ(covered.entries.size(), 3u);

    // Releasing: null arguments, and a list given by its address alone.
    Ny7ReadFreeMemory(nullptr, nullptr);
    NyMemoryHandle none = nullptr;
    void* nothing = nullptr;
    Ny7ReadFreeMemory(&none, &nothing);
    SymbolReadParams record{};
    record.Length = sizeof record;
    ASSERT_EQ(Ny7ReadDIB(&d, &record, &dib.header), 0u);
    NyMemoryHandle forget = nullptr;
    Ny7ReadFreeMemory(&forget, &record.Results);
    EXPECT_EQ(record.Results, nullptr);
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
}

// The largest picture is read: as many pixels as allowed, and the longest side.
TEST(SymbolReaderInput, PicturesAtTheLargestAreRead) {
    struct Case {
        int32_t width, height;
    } cases[] = {{16384, 16384}, {int32_t(NY_SYMBOL_MAX_SIDE), 64}, {64, int32_t(NY_SYMBOL_MAX_SIDE)}};
    for (const Case& c : cases) {
        ImageDescriptor d{};
        d.Size = sizeof d;
        d.Width = c.width, d.Height = c.height, d.Rows = uint32_t(c.height), d.BytesPerRow = c.width / 8;
        d.Planes = 1, d.BitsPerPixel = 1, d.PaperIsOne = 0;
        std::vector<uint8_t> blank(std::size_t(d.BytesPerRow) * std::size_t(c.height), 0);
        d.Pixels = blank.data();
        const Read r = read(&d, nullptr);
        EXPECT_EQ(r.status, 0u) << c.width << " x " << c.height;
        EXPECT_TRUE(r.entries.empty());
    }
}

// Pictures without symbols: random pixels of every density, stripes of module-like runs (a
// centre pattern's look without the rest of a symbol), and tiny pictures. Nothing is reported.
TEST(SymbolReaderInput, PicturesWithoutSymbolsGiveNone) {
    std::mt19937 rng(2);
    std::vector<BitImage> pictures;
    for (double density : {0.02, 0.3, 0.5, 0.7, 0.98})
        pictures.push_back(randomImage(rng, 301, 203, density, false, false));
    BitImage stripes(400, 300);
    for (int y = 100; y < 140; ++y)
        if ((y / 4) % 2 == 0)
            for (int x = 50; x < 350; ++x) stripes.setInk(x, y);
    pictures.push_back(stripes);
    pictures.push_back(BitImage(1, 1));
    pictures.push_back(BitImage(3, 2000));
    for (const BitImage& page : pictures) {
        const ReadOutcome r = readPage(page);
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.entries.empty()) << page.width << " x " << page.height;
    }
}
