// An independent check against Debian's zint, when it is installed: the reader reads zint's
// symbols (every version, every kind of message, the longest message each version holds), and
// the writer holds at least as long a message as zint in every version and kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "bench/boards/board_set.h"
#include "codeone/encodation.h"
#include "codeone_symbol/layout.h"
#include "codeone_symbol/version_table.h"
#include "tests/codeone/messages.h"
#include "tests/outside/symbols.h"

using namespace ny::test;

namespace {

using ny::bench::ModuleGrid;
using ny::bench::zintGrid;
using ny::bench::zintProgram;

// The module picture at `module` pixels per module, with two more modules of quiet zone.
BitImage picture(const ModuleGrid& g, int module) {
    const int quiet = 2 * module;
    BitImage page(g.width * module + 2 * quiet, g.height * module + 2 * quiet);
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c)
            if (g.dark(c, r))
                for (int y = 0; y < module; ++y)
                    for (int x = 0; x < module; ++x)
                        page.setInk(quiet + c * module + x, quiet + r * module + y);
    return page;
}

// The data codewords of zint's symbol, read off its modules.
std::vector<uint8_t> dataCodewords(const ModuleGrid& g, int code) {
    const auto& v = ny::codeone::versionInfo(code);
    const std::vector<ny::codeone::ModulePos> modules = ny::codeone::dataModules(v);
    std::vector<uint8_t> cw(size_t(v.dataCodewords), 0);
    const int q = ny::codeone::kQuietZone;
    for (size_t i = 0; i < cw.size() * 8; ++i)
        if (g.dark(modules[i].col + q, modules[i].row + q)) cw[i / 8] |= uint8_t(0x80 >> (i % 8));
    return cw;
}

// zint's data codewords hold a byte latch with the length 0 ("to the end of the data") and end
// in two pads or more.
bool toTheEndBeforePads(const ModuleGrid& g, int code) {
    const std::vector<uint8_t> cw = dataCodewords(g, code);
    bool run = false;
    for (size_t i = 0; i + 1 < cw.size(); ++i)
        run = run || (cw[i] == ny::codeone::kLatchByte && cw[i + 1] == 0);
    return run && cw.size() >= 2 && cw.back() == ny::codeone::kPad && cw[cw.size() - 2] == ny::codeone::kPad;
}

// Our writer's codewords for `data` in version `code`: fits or not.
bool ourWriterHolds(const std::vector<uint8_t>& data, int code) {
    ny::codeone::Message msg{data.data(), data.size(), 0, 0};
    std::vector<uint8_t> cw;
    int chosen = 0;
    return ny::codeone::encodeMessage(msg, code, cw, &chosen).ok;
}

// The longest prefix that `holds` accepts, by bisection up to `limit`.
template <class Holds>
size_t longest(size_t limit, Holds holds) {
    size_t lo = 0, hi = limit + 1; // holds(lo), !holds(hi)
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (holds(mid) ? lo : hi) = mid;
    }
    return lo;
}

} // namespace

class Zint : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!*zintProgram()) GTEST_SKIP() << "zint is not installed";
    }
};

// Seeded random messages of every kind and length in every version: read back exactly, at
// module sizes 3 to 6, and inverted. Some of zint's symbols end in a byte run to the end of the
// data that pads follow; the run ends where the pads begin.
TEST_F(Zint, ReaderReadsZintSymbols) {
    std::mt19937 rng(424242);
    int read = 0, zintRunsToTheEnd = 0;
    for (const auto& v : ny::codeone::kVersions) {
        for (MessageKind kind : kMessageKinds) {
            for (int attempt = 0; attempt < 10; ++attempt) {
                const std::vector<uint8_t> message =
                    randomMessage(rng, kind, rng() % size_t(std::min(v.dataCodewords * 2, 400) + 1));
                const ModuleGrid z = zintGrid(message, v.code);
                if (z.cells.empty()) continue; // too long for zint in this version
                const int module = 3 + int(rng() % 4);
                BitImage page = picture(z, module);
                const bool inverted = rng() % 4 == 0;
                if (inverted) invert(page);
                const ReadOutcome r = readPage(page);
                const bool toTheEnd = toTheEndBeforePads(z, v.code);
                const std::string what = std::string("version ") + v.letter + ", " + kindName(kind) + ", " +
                                         std::to_string(message.size()) + " bytes, module " +
                                         std::to_string(module) + (inverted ? ", inverted" : "") +
                                         (toTheEnd ? ", a byte run to the end before pads" : "") + ": " +
                                         show(message);
                ASSERT_EQ(r.status, 0u) << what;
                ASSERT_EQ(r.entries.size(), 1u) << what;
                EXPECT_EQ(r.entries[0].header.Version, uint32_t(v.code)) << what;
                EXPECT_EQ(show(r.entries[0].data), show(message)) << what;
                zintRunsToTheEnd += toTheEnd;
                ++read;
            }
        }
    }
    EXPECT_GT(read, 100);
    EXPECT_GT(zintRunsToTheEnd, 0) << "no symbol held zint's run to the end before pads";
    std::printf("%d symbols read, %d of them with zint's byte run to the end before pads\n", read,
                zintRunsToTheEnd);
}

// zint's byte runs to the end: before pads (the pads are no data; zint picks the length 0 when
// the run would fill a smaller version), and filling the symbol; a last byte of the pad's value
// is data either way.
TEST_F(Zint, ByteRunsToTheEnd) {
    const struct {
        int version;
        std::vector<uint8_t> message;
        bool beforePads;
    } cases[] = {
        {4, {209, 227, 238, 77, 201, 207, 207, 82}, true},
        {5, {227, 241, 183, 200, 205, 176, 198, 69}, true},
        {5, {227, 241, 183, 200, 205, 176, 198, 129}, true}, // the last byte is the pad's value
        {3, {200, 200, 200, 200, 200, 200, 200, 129}, false},
    };
    for (const auto& c : cases) {
        const ModuleGrid z = zintGrid(c.message, c.version);
        ASSERT_FALSE(z.cells.empty());
        EXPECT_EQ(toTheEndBeforePads(z, c.version), c.beforePads) << show(c.message);
        const ReadOutcome r = readPage(picture(z, 4));
        ASSERT_EQ(r.entries.size(), 1u) << show(c.message);
        EXPECT_EQ(show(r.entries[0].data), show(c.message));
    }
}

// Digits that fill version G, their last Decimal group ending two bits into the last codeword
// and the completion 01 after it: that codeword comes to the pad's value, and is data.
TEST_F(Zint, DecimalGroupInALastCodewordOfThePadsValue) {
    const std::vector<uint8_t> message = ny::bench::kindMessage(ny::bench::DataKind::Digits, 1755, 7);
    const ModuleGrid z = zintGrid(message, 9);
    ASSERT_FALSE(z.cells.empty());
    EXPECT_EQ(dataCodewords(z, 9).back(), ny::codeone::kPad);
    const ReadOutcome r = readPage(picture(z, 3));
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(show(r.entries[0].data), show(message));
}

// The Decimal ending without an unlatch, where one whole codeword is left after the digits.
TEST_F(Zint, DecimalEndingWithoutUnlatch) {
    const std::string text = "A123456789012345678";
    const ModuleGrid z = zintGrid({text.begin(), text.end()}, 3);
    ASSERT_FALSE(z.cells.empty());
    const ReadOutcome r = readPage(picture(z, 4));
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(show(r.entries[0].data), text);
    EXPECT_TRUE(ourWriterHolds({text.begin(), text.end()}, 3));
}

// The table of boundary messages: for every version and kind, the longest message zint holds
// and ours. Near zint's boundary, every message zint holds our writer holds too, and our reader
// reads zint's symbol of it.
TEST_F(Zint, CapacitiesAtLeastZints) {
    std::printf("version  kind           zint  ours\n");
    for (const auto& v : ny::codeone::kVersions) {
        for (ny::bench::DataKind kind : ny::bench::kDataKinds) {
            const char* name = ny::bench::dataKindName(kind);
            auto make = [&](size_t n) { return ny::bench::kindMessage(kind, n); };
            const size_t limit = size_t(v.dataCodewords) * 4;
            auto zintHolds = [&](size_t n) { return n == 0 || !zintGrid(make(n), v.code).cells.empty(); };
            const size_t theirs = longest(limit, zintHolds);
            const size_t ours = longest(limit, [&](size_t n) { return ourWriterHolds(make(n), v.code); });
            std::printf("%c        %-13s  %4zu  %4zu\n", v.letter, name, theirs, ours);
            for (size_t n = theirs > 6 ? theirs - 6 : 0; n <= theirs + 3; ++n) {
                const std::vector<uint8_t> message = make(n);
                const ModuleGrid z = zintGrid(message, v.code);
                if (z.cells.empty()) continue;
                const std::string what =
                    std::string("version ") + v.letter + ", " + name + ", " + std::to_string(n) + " bytes";
                EXPECT_TRUE(ourWriterHolds(message, v.code)) << what;
                const ReadOutcome r = readPage(picture(z, 3));
                ASSERT_EQ(r.entries.size(), 1u) << what;
                EXPECT_EQ(show(r.entries[0].data), show(message)) << what;
            }
        }
    }
}
