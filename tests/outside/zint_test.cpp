// An independent check against Debian's zint, when it is installed: the reader reads zint's
// symbols (every version, every kind of message, the longest message each version holds), and
// the writer holds at least as long a message as zint in every version and kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "codeone/encodation.h"
#include "codeone/layout.h"
#include "codeone/version_table.h"
#include "tests/codeone/messages.h"
#include "tests/outside/symbols.h"
#include "tests/support/files.h"

using namespace ny::test;

namespace {

const char* zintProgram() {
#ifdef NY_ZINT
    return NY_ZINT;
#else
    return "";
#endif
}

struct ZintSymbol {
    bool ok = false;
    std::vector<std::string> rows; // '1' dark, '0' light, one string per module row
};

// zint's symbol of `data` in version A-H (zint numbers them 1-8), as its module dump.
ZintSymbol zintSymbol(const TempDir& dir, const std::vector<uint8_t>& data, int letterIndex) {
    const auto input = dir.path("data.bin");
    writeAll(input, data);
    const std::string command = std::string(zintProgram()) +
                                " -b CODEONE --binary --vers=" + std::to_string(letterIndex) + " -i '" +
                                input.string() + "' --dump 2>/dev/null";
    ZintSymbol out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
    const auto& v = ny::codeone::kVersions[letterIndex - 1];
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string bits;
        for (char c : line) {
            if (c == ' ') continue;
            const int nibble = std::stoi(std::string(1, c), nullptr, 16);
            for (int b = 3; b >= 0; --b) bits += char('0' + (nibble >> b & 1));
        }
        if (int(bits.size()) < v.width) return out;
        out.rows.push_back(bits.substr(0, size_t(v.width)));
    }
    out.ok = int(out.rows.size()) == v.height;
    return out;
}

// The module picture at `module` pixels per module, with a four-module quiet zone.
BitImage picture(const ZintSymbol& s, int module) {
    const int quiet = 4 * module, w = int(s.rows[0].size()), h = int(s.rows.size());
    BitImage page(w * module + 2 * quiet, h * module + 2 * quiet);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (s.rows[size_t(r)][size_t(c)] == '1')
                for (int y = 0; y < module; ++y)
                    for (int x = 0; x < module; ++x)
                        page.setInk(quiet + c * module + x, quiet + r * module + y);
    return page;
}

// zint's data codewords hold a byte latch with the length 0 and end in a pad.
bool toTheEndBeforePads(const ZintSymbol& s, int letterIndex) {
    const auto& v = ny::codeone::kVersions[letterIndex - 1];
    const std::vector<ny::codeone::ModulePos> modules = ny::codeone::dataModules(v);
    std::vector<uint8_t> cw(size_t(v.dataCodewords), 0);
    for (size_t i = 0; i < cw.size() * 8; ++i)
        if (s.rows[modules[i].row][modules[i].col] == '1') cw[i / 8] |= uint8_t(0x80 >> (i % 8));
    bool run = false;
    for (size_t i = 0; i + 1 < cw.size(); ++i)
        run = run || (cw[i] == ny::codeone::kLatchByte && cw[i + 1] == 0);
    return run && cw.back() == ny::codeone::kPad;
}

// Our writer's codewords for `data` in version `code`: fits or not.
bool ourWriterHolds(const std::vector<uint8_t>& data, int code) {
    ny::codeone::Message msg{data.data(), data.size(), 0, 0};
    std::vector<uint8_t> cw;
    int chosen = 0;
    return ny::codeone::encodeMessage(msg, code, cw, &chosen).ok;
}

// Boundary messages: the first n bytes of a long message of each kind.
struct Kind {
    const char* name;
    std::vector<uint8_t> (*make)(size_t);
};
std::vector<uint8_t> digits(size_t n) {
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = uint8_t('0' + (i * 7 + i / 10) % 10);
    return m;
}
std::vector<uint8_t> capitals(size_t n) {
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = uint8_t(i % 9 == 8 ? ' ' : 'A' + (i * 5) % 26);
    return m;
}
std::vector<uint8_t> mixedText(size_t n) {
    static const std::string text = "Board 4711, lot B-17: passed at 08:15 by Ann. ";
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = uint8_t(text[i % text.size()]);
    return m;
}
std::vector<uint8_t> highBytes(size_t n) {
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = uint8_t(128 + (i * 37) % 128);
    return m;
}
const Kind kinds[] = {
    {"digits", digits}, {"capitals", capitals}, {"mixed text", mixedText}, {"bytes 128-255", highBytes}};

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
    TempDir dir_;
};

// Seeded random messages of every kind and length in every version: read back exactly, at
// module sizes 3 to 6, and inverted.
TEST_F(Zint, ReaderReadsZintSymbols) {
    std::mt19937 rng(424242);
    int read = 0, zintRunsToTheEnd = 0;
    for (const auto& v : ny::codeone::kVersions) {
        const int index = v.code - ny::codeone::kMinVersion + 1;
        for (MessageKind kind : kMessageKinds) {
            for (int attempt = 0; attempt < 10; ++attempt) {
                const std::vector<uint8_t> message =
                    randomMessage(rng, kind, rng() % size_t(std::min(v.dataCodewords * 2, 400) + 1));
                const ZintSymbol z = zintSymbol(dir_, message, index);
                if (!z.ok) continue; // too long for zint in this version
                const int module = 3 + int(rng() % 4);
                BitImage page = picture(z, module);
                const bool inverted = rng() % 4 == 0;
                if (inverted) invert(page);
                const ReadOutcome r = readPage(page);
                const std::string what = std::string("version ") + v.letter + ", " + kindName(kind) + ", " +
                                         std::to_string(message.size()) + " bytes, module " +
                                         std::to_string(module) + (inverted ? ", inverted" : "") + ": " +
                                         show(message);
                ASSERT_EQ(r.status, 0u) << what;
                ASSERT_EQ(r.entries.size(), 1u) << what;
                EXPECT_EQ(r.entries[0].header.Version, uint32_t(v.code)) << what;
                std::vector<uint8_t> data = r.entries[0].data;
                if (toTheEndBeforePads(z, index) && data.size() > message.size() &&
                    std::all_of(data.begin() + std::ptrdiff_t(message.size()), data.end(),
                                [](uint8_t b) { return b == ny::codeone::kPad; })) {
                    // This zint writes a byte run of length 0 ("to the end of the data") that
                    // pads follow: the symbol itself says the pads are bytes of the message.
                    data.resize(message.size());
                    ++zintRunsToTheEnd;
                }
                EXPECT_EQ(show(data), show(message)) << what;
                ++read;
            }
        }
    }
    EXPECT_GT(read, 100);
    std::printf("%d symbols read, %d of them with zint's byte run to the end before pads\n", read,
                zintRunsToTheEnd);
}

// The Decimal ending without an unlatch, where one whole codeword is left after the digits.
TEST_F(Zint, DecimalEndingWithoutUnlatch) {
    const std::string text = "A123456789012345678";
    const ZintSymbol z = zintSymbol(dir_, {text.begin(), text.end()}, 1);
    ASSERT_TRUE(z.ok);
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
        const int index = v.code - ny::codeone::kMinVersion + 1;
        for (const Kind& k : kinds) {
            const size_t limit = size_t(v.dataCodewords) * 4;
            auto zintHolds = [&](size_t n) { return n == 0 || zintSymbol(dir_, k.make(n), index).ok; };
            const size_t theirs = longest(limit, zintHolds);
            const size_t ours = longest(limit, [&](size_t n) { return ourWriterHolds(k.make(n), v.code); });
            std::printf("%c        %-13s  %4zu  %4zu\n", v.letter, k.name, theirs, ours);
            for (size_t n = theirs > 6 ? theirs - 6 : 0; n <= theirs + 3; ++n) {
                const std::vector<uint8_t> message = k.make(n);
                const ZintSymbol z = zintSymbol(dir_, message, index);
                if (!z.ok) continue;
                const std::string what =
                    std::string("version ") + v.letter + ", " + k.name + ", " + std::to_string(n) + " bytes";
                EXPECT_TRUE(ourWriterHolds(message, v.code)) << what;
                const ReadOutcome r = readPage(picture(z, 3));
                ASSERT_EQ(r.entries.size(), 1u) << what;
                EXPECT_EQ(show(r.entries[0].data), show(message)) << what;
            }
        }
    }
}
