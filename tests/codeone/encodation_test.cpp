// The encoder's codewords for the cases that pin its rules down, and the corners where a
// literal reading of the rules would give a symbol that does not decode to its input.
#include <gtest/gtest.h>

#include <cstring>

#include "codeone/encodation.h"
#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
#include "messages.h"

using namespace ny::codeone;

namespace {

struct Result {
    bool ok = false;
    int version = 0;
    int used = 0;
    std::vector<uint8_t> codewords; // the information codewords, pads left out
    std::vector<uint8_t> all;       // every data codeword of the version
};

Result run(const std::string& text, int version, uint32_t flags = 0, uint32_t append = 0) {
    Message msg{reinterpret_cast<const uint8_t*>(text.data()), text.size(), flags, append};
    Result r;
    const Encoded e = encodeMessage(msg, version, r.all, &r.version);
    r.ok = e.ok;
    r.used = e.used;
    if (e.ok) r.codewords.assign(r.all.begin(), r.all.begin() + e.used);
    return r;
}

// The message decodes back from the data codewords.
void expectDecodes(const Result& r, const std::string& text) {
    ASSERT_TRUE(r.ok);
    const Decoded d = decodeCodewords(r.all.data(), r.all.size());
    ASSERT_TRUE(d.ok) << "error at codeword " << d.errorAt;
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), text);
}

std::vector<uint8_t> cws(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

} // namespace

TEST(Encodation, Examples) {
    struct Case {
        const char* name;
        std::string text;
        int version;
        uint32_t flags, append;
        std::vector<uint8_t> expected; // information codewords
        int expectedVersion;
    } cases[] = {
        {"three digit pairs", "123456", 3, 0, 0, cws({142, 164, 186}), 3},
        {"twelve digits stay in pairs", "123456789012", 3, 0, 0, cws({142, 164, 186, 208, 220, 142}), 3},
        {"byte 200", "\xC8", 3, 0, 0, cws({235, 73}), 3},
        {"structured append 3/2", "", 3, kFlagStructuredAppend, 0x0302, cws({17, 233}), 3},
        {"structured append 20/5", "", 3, kFlagStructuredAppend, 0x1405, cws({5, 20, 233}), 3},
        {"structured append without count", "", 3, kFlagStructuredAppend, 0, cws({233}), 3},
        {"count 15 position 15: one codeword", "", 3, kFlagStructuredAppend, 0x0F0F, cws({224, 233}), 3},
        {"count 16: long form", "", 3, kFlagStructuredAppend, 0x1001, cws({1, 16, 233}), 3},
        {"position 16: long form", "", 3, kFlagStructuredAppend, 0x0310, cws({16, 3, 233}), 3},
        {"header 234 after the append header", "", 3, kFlagStructuredAppend | kFlagHeader234, 0x0302,
         cws({17, 233, 234}), 3},
        {"C40 triples, ABC first", "ABCDEFGHIJKL", 0, 0, 0,
         cws({230, 89, 233, 109, 36, 128, 95, 147, 154, 255}), 3},
        {"empty message", "", 0, 0, 0, cws({}), 3},
        {"byte-only, 10 bytes, automatic", "0123456789", 0, kFlagByteOnly, 0,
         cws({231, 10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}), 4},
        {"byte-only filling the symbol: length 0", "01234567", 3, kFlagByteOnly, 0,
         cws({231, 0, '0', '1', '2', '3', '4', '5', '6', '7'}), 3},
        {"byte-only empty message: no run", "", 3, kFlagByteOnly, 0, cws({}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.text, c.version, c.flags, c.append);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.codewords, c.expected);
        EXPECT_EQ(r.version, c.expectedVersion);
        for (size_t i = r.codewords.size(); i < r.all.size(); ++i) EXPECT_EQ(r.all[i], kPad);
        expectDecodes(r, c.text);
    }
}

TEST(Encodation, DecimalMode) {
    // 13 digits that end the message enter Decimal mode at once; the first codeword carries
    // the opening bits 1111.
    const Result thirteen = run("1234567890123", 3);
    ASSERT_TRUE(thirteen.ok);
    EXPECT_GE(thirteen.codewords[0], 240);
    expectDecodes(thirteen, "1234567890123");

    // 15 digits: five groups (4 + 50 bits), then the unlatch 111111 and the completion 1111.
    const Result fifteen = run("123456789012345", 3);
    ASSERT_EQ(fifteen.used, 8);
    EXPECT_EQ(fifteen.codewords[6] & 0x03, 0x03);
    EXPECT_EQ(fifteen.codewords[7], 0xFF);
    expectDecodes(fifteen, "123456789012345");

    // 16 digits: after five groups and the unlatch four bits are pending, and the sixteenth
    // digit goes into them as its value + 1.
    const Result sixteen = run("1234567890123456", 3);
    ASSERT_EQ(sixteen.used, 8);
    EXPECT_EQ(sixteen.codewords[7], 0xF0 | (6 + 1));
    expectDecodes(sixteen, "1234567890123456");

    // A long run of digits inside a text leaves Decimal mode before the text goes on.
    expectDecodes(run("ab123456789012345678901234cd", 0), "ab123456789012345678901234cd");
}

// The faults of a literal reading of the rules, each with the message that shows it.
TEST(Encodation, CornersThatMustDecode) {
    // The look-ahead may favour EDI where EDI mode refuses the bytes at once; a latch and an
    // unlatch would follow each other until the capacity is gone. EDI counts only where EDI
    // mode takes the bytes.
    for (int version : {0, 4, 5, 10}) {
        SCOPED_TRACE(version);
        expectDecodes(run("1a 1B A> \r*1 >", version), "1a 1B A> \r*1 >");
    }

    // Leaving Decimal mode with one codeword free and no bits pending: no unlatch, and the last
    // codeword is ASCII, a pad or the byte that follows the digits.
    const std::string nines = " " + std::string(18, '9');
    const Result decimal = run(nines, 3);
    EXPECT_EQ(decimal.used, 9);
    expectDecodes(decimal, nines);
    const std::string thirty = "!!!!!" + std::string(30, '3'); // 5 + 13 codewords of version B's 19
    const Result letterAfter = run(thirty + "Z", 4);
    ASSERT_TRUE(letterAfter.ok);
    EXPECT_EQ(letterAfter.all.back(), 'Z' + 1);
    expectDecodes(letterAfter, thirty + "Z");
    const Result digitsAfter = run(thirty + "12", 4);
    ASSERT_TRUE(digitsAfter.ok);
    EXPECT_EQ(digitsAfter.all.back(), kDigitPairs + 12);
    expectDecodes(digitsAfter, thirty + "12");
    // With pads to follow, the unlatch stays (21 digits leave 2 bits pending, 24 digits 4 bits,
    // 27 digits 6 bits), and another writer's ending without it, a completion followed by
    // nothing but pads, reads back as well.
    for (size_t digits : {21u, 24u, 27u}) {
        const std::string text(digits, '5');
        const Result r = run(text, 5);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.used, int((4 + 10 * digits / 3 + 6 + 7) / 8)) << digits;
        expectDecodes(r, text);
        std::vector<uint8_t> bits = r.all; // the completion put where the unlatch begins
        const size_t pending = (4 + 10 * digits / 3) % 8, at = (4 + 10 * digits / 3) / 8;
        const uint8_t completion = pending == 2 ? 0x3D : pending == 4 ? 0x0F : 0x01; // 1111 01, 1111, 01
        bits[at] = uint8_t((bits[at] & ~(0xFF >> pending)) | completion);
        for (size_t i = at + 1; i < bits.size(); ++i) bits[i] = kPad;
        const Decoded d = decodeCodewords(bits.data(), bits.size());
        ASSERT_TRUE(d.ok) << digits;
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), text) << digits;
    }
    // The same ending from another writer: 'A', six groups, then the pad (zero syndromes there).
    const Result other = run("A123456789012345678", 3);
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(cws({other.all[8], other.all[9]}), cws({167, 129}));
    expectDecodes(other, "A123456789012345678");
    // With the unlatch and its completion in the last codeword the stream still decodes.
    std::vector<uint8_t> withUnlatch = other.all;
    withUnlatch[9] = 0xFD; // 111111 01
    const Decoded d = decodeCodewords(withUnlatch.data(), withUnlatch.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "A123456789012345678");

    // Digits that fill the symbol exactly in Decimal mode need no unlatch: the data end there.
    const Result exact = run(std::string(18, '7'), 3, kFlagStructuredAppend, 0x0302);
    EXPECT_EQ(exact.used, 10);
    expectDecodes(exact, std::string(18, '7'));

    // The count of free codewords goes below zero inside a step; the overflow is a refusal.
    EXPECT_FALSE(run("a!b!c!d!e\xC8zzz", 3).ok);
    expectDecodes(run("a!b!c!d!e\xC8zzz", 4), "a!b!c!d!e\xC8zzz");

    // Bytes of 128 or more inside C40 and Text go through the upper shift.
    for (const char* text :
         {"ABCDEFGHIJ\xC1KLMNOPQRS", "abcdefghij\xE1klmnopqrs", "ABCDEFGH\xFF", "abcdefgh\x80"}) {
        SCOPED_TRACE(ny::test::printable(std::vector<uint8_t>(text, text + std::strlen(text))));
        const Result r = run(text, 0);
        EXPECT_TRUE(r.codewords[0] == kLatchC40 || r.codewords[0] == kLatchText);
        expectDecodes(r, text);
    }
}

TEST(Encodation, EveryAppendHeaderReadsBack) {
    for (uint32_t count = 1; count <= 128; ++count) {
        for (uint32_t position = 1; position <= (count <= 16 ? 16u : 128u); ++position) {
            const Result r = run("AB", 3, kFlagStructuredAppend, count << 8 | position);
            ASSERT_TRUE(r.ok);
            const Decoded d = decodeCodewords(r.all.data(), r.all.size());
            ASSERT_TRUE(d.ok && d.structuredAppend);
            EXPECT_EQ(d.count, int(count));
            EXPECT_EQ(d.position, int(position));
            EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "AB");
        }
    }
}

// A message that takes exactly the capacity fits; one codeword more is refused.
TEST(Encodation, CapacityLimit) {
    for (const VersionInfo& v : kVersions) {
        SCOPED_TRACE(v.letter);
        const std::string full(size_t(v.dataCodewords), '!'); // one ASCII codeword each
        const Result r = run(full, v.code);
        EXPECT_EQ(r.used, v.dataCodewords);
        expectDecodes(r, full);
        EXPECT_FALSE(run(full + "!", v.code).ok);

        const std::string bytes(size_t(v.dataCodewords - 2), '\xC8'); // latch, length 0, bytes
        expectDecodes(run(bytes, v.code, kFlagByteOnly), bytes);
        EXPECT_FALSE(run(bytes + "\xC8", v.code, kFlagByteOnly).ok);
    }
    EXPECT_EQ(run(std::string(1480, '!'), 0).version, kMaxVersion);
    EXPECT_FALSE(run(std::string(1481, '!'), 0).ok);
    EXPECT_FALSE(run(std::string(1479, '\xC8'), 0, kFlagByteOnly).ok);
}

// A message whose last two bytes have the pad's value, filling its version through a byte run:
// the run carries its length, since a run to the end would stop before those bytes. Where the
// length takes two codewords, that costs one codeword more than a run to the end. One such byte
// at the end keeps the run to the end.
TEST(Encodation, RunEndingInThePadsValue) {
    for (uint32_t flags : {0u, kFlagByteOnly}) {
        for (const VersionInfo& v : {versionInfo(3), versionInfo(6), versionInfo(8)}) {
            SCOPED_TRACE(std::string(1, v.letter) + (flags ? ", byte-only" : ""));
            const size_t room = size_t(v.dataCodewords) - (v.dataCodewords - 2 < 250 ? 2 : 3);
            const std::string bytes = std::string(room - 2, '\xC8') + "\x81\x81";
            const Result r = run(bytes, v.code, flags);
            expectDecodes(r, bytes);
            EXPECT_NE(r.codewords[1], 0) << "a run to the end";
            EXPECT_FALSE(run(bytes + "\x81", v.code, flags).ok);
            const std::string one = std::string(size_t(v.dataCodewords) - 3, '\xC8') + "\x81";
            const Result toTheEnd = run(one, v.code, flags);
            expectDecodes(toTheEnd, one);
            EXPECT_EQ(toTheEnd.codewords[1], 0);
        }
    }
}

TEST(Encodation, LongByteRun) {
    const std::string bytes(300, '\xC8');
    const Result r = run(bytes, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.version, 8);
    EXPECT_EQ(cws({r.codewords[0], r.codewords[1], r.codewords[2]}), cws({231, 250, 50}));
    expectDecodes(r, bytes);
}

// Endings of other writers that leave the unlatch out before the pads, and streams that would
// make data up out of pads.
TEST(Decoder, EndingsBeforeThePads) {
    const int p = kPad;
    struct Case {
        const char* name;
        std::vector<uint8_t> codewords;
        bool ok;
        std::string text;
    } cases[] = {
        {"C40: the last byte in ASCII, the unlatch, pads", cws({230, 89, 233, 'O' + 1, 255, p, p, p}), true,
         "ABCO"},
        {"Text: two digits in ASCII, the unlatch, pads", cws({239, 89, 233, 130 + 42, 255, p, p}), true,
         "abc42"},
        {"EDI: the last byte in ASCII, no unlatch, pads", cws({238, 89, 233, '7' + 1, p, p, p}), true,
         "ABC7"},
        {"C40 read on into the pads", cws({230, 89, 233, 1, 2, p, p, p, p}), false, ""},
        {"C40 ending at the last codeword", cws({230, 89, 233, 'O' + 1}), true, "ABCO"},
        {"a byte run to the end, then pads: the pads are no data", cws({231, 0, 200, 201, p, p, p}), true,
         "\xC8\xC9"},
        {"a byte run to the end with nothing but pads after it", cws({231, 0, p, p}), true, ""},
        {"a byte run filling the symbol, its last byte the pad's value", cws({231, 0, 200, p}), true,
         "\xC8\x81"},
        {"a byte run to the end that would fill version A, then pads to version B's 19 codewords",
         cws({231, 0, 200, 201, 202, 203, 204, 205, 206, p, p, p, p, p, p, p, p, p, p}), true,
         "\xC8\xC9\xCA\xCB\xCC\xCD\xCE\x81"},
        // Decimal's opening 1111 0000, then 100000 (the group 0000100000: 031) and the completion
        // 01 in the last codeword, which comes to 129 and is no pad.
        {"a Decimal group ending in a last codeword that equals the pad", cws({'A' + 1, 240, p}), true,
         "A031"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeCodewords(c.codewords.data(), c.codewords.size());
        EXPECT_EQ(d.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.text);
        }
    }
}

// Whatever the codewords, the decoder answers without reading outside them.
TEST(Decoder, ArbitraryCodewords) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> cw(size_t(rng() % 40));
        for (uint8_t& c : cw) c = uint8_t(rng() % 4 ? rng() : 229 + rng() % 27);
        const Decoded d = decodeCodewords(cw.data(), cw.size());
        if (!d.ok) {
            EXPECT_LT(d.errorAt, cw.size());
        }
    }
}
