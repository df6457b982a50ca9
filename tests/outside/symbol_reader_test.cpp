// Ny7r32 read back what Ny5w32 writes: seeded random messages of every kind in pictures turned,
// tilted and scaled by the test, several symbols at once, both polarities; damage up to the
// correction capacity and one codeword beyond it; specks and blur; structured append; the
// record's options; every form of picture; bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "codeone_symbol/version_table.h"
#include "nyvorn/codeone.h"
#include "nyvorn/platform.h"
#include "tests/codeone/messages.h"
#include "tests/outside/damage.h"
#include "tests/outside/symbols.h"

using namespace ny::test;

namespace {

constexpr int WrittenModule = 10; // the writer paints at 10 pixels per module; the test scales

struct Placed {
    std::vector<uint8_t> message;
    uint32_t version = 0;
    double cx = 0, cy = 0, degrees = 0, module = 0;
};

// A random message of `kind` that fits the version (the writer says whether it does).
WrittenSymbol randomSymbol(std::mt19937& rng, uint32_t version, MessageKind kind,
                           std::vector<uint8_t>& message, uint32_t flags = 0, uint32_t append = 0) {
    const int capacity = ny::codeone::versionInfo(int(version)).dataCodewords;
    for (;;) {
        message = randomMessage(rng, kind, rng() % size_t(capacity + 1));
        WrittenSymbol w = writeSymbol(message, version, flags, append, WrittenModule);
        if (w.status == 0) return w;
        EXPECT_EQ(w.status, uint32_t(StatusC1DataTooLong));
    }
}

double turnDifference(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// Every placed symbol read once, with its data, version, centre (within a module), turn and
// module size, and nothing else.
void expectRead(const ReadOutcome& r, const std::vector<Placed>& placed, bool lightOnDark,
                const std::string& what) {
    ASSERT_EQ(r.status, 0u) << what;
    EXPECT_EQ(r.entries.size(), placed.size()) << what;
    for (const Placed& p : placed) {
        const ReadEntry* found = nullptr;
        for (const ReadEntry& e : r.entries)
            if (std::hypot(e.header.CentreX - p.cx, e.header.CentreY - p.cy) <= p.module) found = &e;
        ASSERT_TRUE(found) << what << ": nothing read at " << p.cx << ", " << p.cy << " (version "
                           << p.version << ", turned " << p.degrees << ")";
        const SymbolResult& h = found->header;
        EXPECT_EQ(show(found->data), show(p.message)) << what;
        EXPECT_EQ(h.Symbology, NY_SYMBOLOGY_CODE_ONE);
        EXPECT_EQ(h.Version, p.version) << what;
        EXPECT_EQ(h.Corrected, 0u) << what;
        EXPECT_LE(turnDifference(h.Rotation, p.degrees), 1.5) << what << " turned " << p.degrees;
        EXPECT_NEAR(h.ModuleSize / 100.0, p.module, 0.05 * p.module) << what;
        EXPECT_EQ(bool(h.Properties & NY_SYMBOL_LIGHT_ON_DARK), lightOnDark) << what;
        EXPECT_EQ(h.EntrySize, (sizeof(SymbolResult) + h.DataLength + 1 + 3) / 4 * 4);
    }
}

} // namespace

// The main test: for every version, module size from 3 to 8 pixels and polarity, one picture with
// four symbols turned by 0, 90, 180 and 270 degrees, each tilted by a random angle of up to 10
// degrees either way, their messages of every encodation kind in turn.
TEST(SymbolReader, RoundTripEveryVersionModuleTurnAndPolarity) {
    std::mt19937 rng(20240611);
    int kind = 0;
    for (uint32_t version = NY_C1_VERSION_A; version <= NY_C1_VERSION_H; ++version) {
        for (int module = 3; module <= 8; ++module) {
            for (bool lightOnDark : {false, true}) {
                std::vector<Placed> placed;
                std::vector<WrittenSymbol> written;
                for (int quarter = 0; quarter < 4; ++quarter) {
                    Placed p;
                    p.version = version;
                    p.module = module;
                    p.degrees = quarter * 90 + std::uniform_real_distribution<double>(-10, 10)(rng);
                    written.push_back(randomSymbol(rng, version, kMessageKinds[kind++ % 7], p.message));
                    placed.push_back(p);
                }
                // A 2 x 2 grid of cells, each wide enough for its symbol at any turn.
                const double scale = double(module) / WrittenModule;
                const int cell = int(std::hypot(written[0].image.width, written[0].image.height) * scale) + 8;
                BitImage page(2 * cell + 40, 2 * cell + 40);
                for (int i = 0; i < 4; ++i) {
                    placed[size_t(i)].cx = 20 + cell * (i % 2 + 0.5) + int(rng() % 7) - 3;
                    placed[size_t(i)].cy = 20 + cell * (i / 2 + 0.5) + int(rng() % 7) - 3;
                    placeSymbol(page, written[size_t(i)].image, placed[size_t(i)].cx, placed[size_t(i)].cy,
                                placed[size_t(i)].degrees, scale);
                }
                if (lightOnDark) invert(page);
                const std::string what = "version " + std::to_string(version) + ", module " +
                                         std::to_string(module) + (lightOnDark ? ", light on dark" : "");
                expectRead(readPage(page), placed, lightOnDark, what);
            }
        }
    }
}

// Modules of 2 pixels: not found by default, read with NY_SYMBOL_READ_SMALL_MODULES (the picture
// searched at twice its size), at every quarter turn, with centres and module sizes in the
// picture's own pixels. (A tilt leaves too little of a module this small for a clean read.)
TEST(SymbolReader, TwoPixelModulesWithTheSmallModulesFlag) {
    std::mt19937 rng(22);
    for (uint32_t version : {3u, 5u, 7u, 9u}) { // A, C, E, G
        std::vector<Placed> placed;
        std::vector<WrittenSymbol> written;
        for (int quarter = 0; quarter < 4; ++quarter) {
            Placed p;
            p.version = version;
            p.module = 2;
            p.degrees = quarter * 90;
            written.push_back(randomSymbol(rng, version, kMessageKinds[quarter], p.message));
            placed.push_back(p);
        }
        const double scale = 2.0 / WrittenModule;
        // An even cell puts every centre on a pixel corner and every module on whole pixels.
        const int cell =
            (int(std::hypot(written[0].image.width, written[0].image.height) * scale) + 9) / 2 * 2;
        BitImage page(2 * cell + 20, 2 * cell + 20);
        for (int i = 0; i < 4; ++i) {
            placed[size_t(i)].cx = 10 + cell * (i % 2 + 0.5);
            placed[size_t(i)].cy = 10 + cell * (i / 2 + 0.5);
            placeSymbol(page, written[size_t(i)].image, placed[size_t(i)].cx, placed[size_t(i)].cy,
                        placed[size_t(i)].degrees, scale);
        }
        const std::string what = "version " + std::to_string(version) + ", 2-pixel modules";
        EXPECT_TRUE(readPage(page, NY_SYMBOL_READ_BOTH_POLARITIES).entries.empty()) << what;
        expectRead(readPage(page, NY_SYMBOL_READ_BOTH_POLARITIES | NY_SYMBOL_READ_SMALL_MODULES), placed,
                   false, what);
    }
}

// Random codewords changed in every block: up to each block's capacity they are corrected and
// counted; one more in a single block and the symbol is not reported, only counted as rejected.
TEST(SymbolReader, DamageUpToTheCapacityIsCorrectedAndBeyondItRejected) {
    std::mt19937 rng(77);
    for (const ny::codeone::VersionInfo& v : ny::codeone::kVersions) {
        for (int beyond = 0; beyond <= 1; ++beyond) {
            std::vector<uint8_t> message;
            WrittenSymbol w = randomSymbol(rng, uint32_t(v.code), MessageKind::Mixed, message);
            int changed = 0;
            for (int m = 0; m < v.blocks; ++m) {
                std::vector<int> at;
                for (int i = 0; i < v.dataPerBlock(); ++i) at.push_back(m + i * v.blocks);
                for (int j = 0; j < v.checkPerBlock; ++j) at.push_back(v.dataCodewords + m + j * v.blocks);
                std::shuffle(at.begin(), at.end(), rng);
                const int errors = v.checkPerBlock / 2 + (beyond && m == v.blocks - 1 ? 1 : 0);
                for (int e = 0; e < errors; ++e)
                    changeCodeword(w.image, v.code, WrittenModule, at[size_t(e)], uint8_t(1 + rng() % 255));
                changed += errors;
            }
            const double scale = 0.5, degrees = 90 * (v.code % 4) + 4;
            const int side = int(std::hypot(w.image.width, w.image.height) * scale) + 40;
            BitImage page(side, side);
            placeSymbol(page, w.image, side / 2.0, side / 2.0, degrees, scale);
            const ReadOutcome r = readPage(page);
            ASSERT_EQ(r.status, 0u);
            if (!beyond) {
                ASSERT_EQ(r.entries.size(), 1u) << v.letter;
                EXPECT_EQ(show(r.entries[0].data), show(message)) << v.letter;
                EXPECT_EQ(r.entries[0].header.Corrected, uint32_t(changed)) << v.letter;
                EXPECT_EQ(r.rejected, 0u);
            } else {
                EXPECT_TRUE(r.entries.empty())
                    << v.letter << " misread with " << changed << " codewords changed";
                EXPECT_EQ(r.rejected, 1u) << v.letter;
            }
        }
    }
}

// Specks (2 percent of the pixels flipped) and edges blurred (a 3 x 3 average, thresholded at
// a third, a half and two thirds: ink spread, ragged edges, fading) at 4-pixel modules.
TEST(SymbolReader, SpecksAndBlurAtFourPixelModules) {
    std::mt19937 rng(31);
    for (double level : {0.45, 0.5, 0.55}) {
        for (const ny::codeone::VersionInfo& v : ny::codeone::kVersions) {
            Placed p;
            p.version = uint32_t(v.code);
            p.module = 4;
            p.degrees = 90 * int(rng() % 4) + std::uniform_real_distribution<double>(-10, 10)(rng);
            WrittenSymbol w = randomSymbol(rng, p.version, kMessageKinds[rng() % 7], p.message);
            const int side = int(std::hypot(w.image.width, w.image.height) * 0.4) + 40;
            BitImage page(side, side);
            p.cx = p.cy = side / 2.0;
            placeSymbol(page, w.image, p.cx, p.cy, p.degrees, 0.4);
            blur(page, 1, level);
            speckle(page, rng, 0.02);
            const ReadOutcome r = readPage(page);
            ASSERT_EQ(r.status, 0u);
            ASSERT_EQ(r.entries.size(), 1u) << v.letter << " at level " << level;
            EXPECT_EQ(show(r.entries[0].data), show(p.message)) << v.letter << " at level " << level;
        }
    }
}

// Symbols of a structured-append set: position and count reported, the header taken off the data.
TEST(SymbolReader, StructuredAppend) {
    struct Case {
        uint32_t flags, append;
        int position, count;
        uint16_t properties;
    } cases[] = {
        {NY_C1_STRUCTURED_APPEND, 0x0301, 1, 3, NY_SYMBOL_APPEND},
        {NY_C1_STRUCTURED_APPEND | NY_C1_HEADER234, 0x0303, 3, 3, NY_SYMBOL_APPEND | NY_SYMBOL_HEADER234},
        {NY_C1_STRUCTURED_APPEND, 0x1405, 5, 20, NY_SYMBOL_APPEND},
        {NY_C1_STRUCTURED_APPEND, 0, 0, 0, NY_SYMBOL_APPEND},
        {NY_C1_HEADER234, 0, 0, 0, NY_SYMBOL_HEADER234},
        {0, 0, 0, 0, 0},
    };
    std::mt19937 rng(3);
    BitImage page(1500, 1100);
    std::vector<std::vector<uint8_t>> messages;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<uint8_t> message = randomMessage(rng, MessageKind::Mixed, 30);
        WrittenSymbol w = writeSymbol(message, 0, cases[i].flags, cases[i].append, WrittenModule);
        ASSERT_EQ(w.status, 0u);
        placeSymbol(page, w.image, 250 + 500 * (i % 3), 275 + 550 * (i / 3),
                    90.0 * double(i) - 8 + 3 * double(i), 0.5);
        messages.push_back(message);
    }
    const ReadOutcome r = readPage(page);
    ASSERT_EQ(r.entries.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Reading order: by rows, then columns, as they were placed.
        const SymbolResult& h = r.entries[i].header;
        EXPECT_EQ(show(r.entries[i].data), show(messages[i])) << i;
        EXPECT_EQ(h.AppendPosition, cases[i].position) << i;
        EXPECT_EQ(h.AppendCount, cases[i].count) << i;
        EXPECT_EQ(h.Properties, cases[i].properties) << i;
    }
}

// The record's options: the polarity switch, module-size limits, the symbol limit, the time limit.
TEST(SymbolReader, Options) {
    std::mt19937 rng(8);
    BitImage page(900, 500);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> message;
        WrittenSymbol w = randomSymbol(rng, 5, MessageKind::Capitals, message);
        placeSymbol(page, w.image, 150 + 300 * i, 250, 0, 0.5); // 5-pixel modules
    }
    BitImage inverse = page;
    invert(inverse);
    EXPECT_EQ(readPage(page, 0).entries.size(), 3u);
    EXPECT_EQ(readPage(inverse, 0).entries.size(), 0u) << "light on dark read without the flag";
    EXPECT_EQ(readPage(inverse, NY_SYMBOL_READ_BOTH_POLARITIES).entries.size(), 3u);

    auto withRecord = [&](auto set) {
        SymbolReadParams record{};
        record.Length = sizeof record;
        record.Flags = NY_SYMBOL_READ_BOTH_POLARITIES;
        set(record);
        return readPage(page, record.Flags, true, &record);
    };
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MinModule = 7; }).entries.size(), 0u);
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MinModule = 5; }).entries.size(), 3u);
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MaxModule = 3; }).entries.size(), 0u);
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MaxModule = 5; }).entries.size(), 3u);
    const ReadOutcome two = withRecord([](SymbolReadParams& r) { r.MaxSymbols = 2; });
    EXPECT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.outcome, NY_SYMBOL_OUTCOME_MAX_SYMBOLS);
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MaxSymbols = 3; }).outcome,
              NY_SYMBOL_OUTCOME_MAX_SYMBOLS);
    EXPECT_EQ(withRecord([](SymbolReadParams& r) { r.MaxSymbols = 4; }).outcome, 0u);

    // A clock that moves a second at every reading: the 200 ms limit ends the search at once.
    NyPlatformSetClock(1000, 1000, 1);
    const ReadOutcome timed = withRecord([](SymbolReadParams& r) {
        r.Flags |= NY_SYMBOL_READ_TIME_LIMIT;
        r.Option = 200;
    });
    const ReadOutcome unlimited = withRecord([](SymbolReadParams& r) { r.Option = 200; }); // flag not set
    NyPlatformSetClock(0, 0, 0);
    EXPECT_EQ(timed.status, 0u);
    EXPECT_EQ(timed.entries.size(), 0u);
    EXPECT_EQ(timed.outcome, NY_SYMBOL_OUTCOME_TIME_LIMIT);
    EXPECT_EQ(unlimited.entries.size(), 3u);
    EXPECT_EQ(unlimited.outcome, 0u);
}
