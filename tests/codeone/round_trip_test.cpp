// Encode then decode: every message that the encoder accepts must come back byte for byte,
// with its header, and the encoder may refuse a message only when it really does not fit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codeone/encodation.h"
#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
#include "messages.h"

using namespace ny::codeone;
using ny::test::MessageKind;

namespace {

struct Outcome {
    bool ok = false;
    int version = 0;
};

// Encodes msg for `version` (0: automatic) and checks the decoded stream against it.
Outcome roundTrip(const Message& msg, int version, const std::string& what) {
    std::vector<uint8_t> cw;
    int chosen = 0;
    const Encoded e = encodeMessage(msg, version, cw, &chosen);
    if (!e.ok) return {};
    const int capacity = versionInfo(chosen).dataCodewords;
    EXPECT_TRUE(version == 0 || chosen == version) << what;
    EXPECT_EQ(int(cw.size()), capacity) << what;
    EXPECT_EQ(e.capacity, capacity) << what;
    for (int i = e.used; i < capacity; ++i) EXPECT_EQ(cw[size_t(i)], kPad) << what << " codeword " << i;
    const Decoded d = decodeCodewords(cw.data(), cw.size());
    EXPECT_TRUE(d.ok) << what << " error at codeword " << d.errorAt;
    const std::vector<uint8_t> original(msg.data, msg.data + msg.length);
    EXPECT_EQ(ny::test::printable(d.bytes), ny::test::printable(original)) << what;
    EXPECT_EQ(d.consumed, size_t(e.used)) << what;
    const bool sa = msg.flags & kFlagStructuredAppend;
    EXPECT_EQ(d.structuredAppend, sa) << what;
    if (sa) {
        EXPECT_EQ(d.count, int(msg.append >> 8 & 0xFF)) << what;
        EXPECT_EQ(d.position, int(msg.append & 0xFF)) << what;
    }
    EXPECT_EQ(d.header234, bool(msg.flags & kFlagHeader234)) << what;
    return {true, chosen};
}

// A valid Append value: 0, or a count of 1-128 with a position that fits the count's range.
uint32_t randomAppend(std::mt19937& rng) {
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    if (kind == 0) return 0;
    const uint32_t count = kind == 1 ? std::uniform_int_distribution<uint32_t>(1, 16)(rng)
                                     : std::uniform_int_distribution<uint32_t>(1, 128)(rng);
    const uint32_t position = std::uniform_int_distribution<uint32_t>(1, count <= 16 ? 16 : 128)(rng);
    return count << 8 | position;
}

// Bytes per data codeword that a kind of message reaches, roughly: lengths up to the capacity
// times this exercise both full symbols and messages that do not fit.
double density(MessageKind kind) {
    switch (kind) {
    case MessageKind::Digits:
        return 3.4;
    case MessageKind::Capitals:
    case MessageKind::Small:
    case MessageKind::Edi:
        return 1.6;
    default:
        return 1.1;
    }
}

} // namespace

// The main test: seeded random messages of every kind, of lengths from 0 to a little beyond each
// version's capacity, with and without the header options and ByteOnly, for every fixed version
// and the automatic choice.
TEST(RoundTrip, RandomMessages) {
    std::mt19937 rng(20240611);
    const uint32_t flagSets[] = {0,
                                 kFlagStructuredAppend,
                                 kFlagHeader234,
                                 kFlagStructuredAppend | kFlagHeader234,
                                 kFlagByteOnly,
                                 kFlagByteOnly | kFlagStructuredAppend | kFlagHeader234};
    int encoded = 0, refused = 0;
    // NYVORN_CODEONE_ROUNDS asks for a longer run (each round is 63 messages).
    const char* asked = std::getenv("NYVORN_CODEONE_ROUNDS");
    const int rounds = asked ? std::atoi(asked) : 60;
    for (int round = 0; round < rounds; ++round) {
        for (MessageKind kind : ny::test::kMessageKinds) {
            for (int version = 0; version <= kMaxVersion; ++version) {
                if (version == 1 || version == 2) continue;
                const int capacity = versionInfo(version ? version : kMaxVersion).dataCodewords;
                const size_t maxLength = size_t(capacity * density(kind)) + 2;
                const size_t length = std::uniform_int_distribution<size_t>(0, maxLength)(rng);
                const std::vector<uint8_t> bytes = ny::test::randomMessage(rng, kind, length);
                Message msg{bytes.data(), bytes.size(), flagSets[rng() % std::size(flagSets)], 0};
                if (msg.flags & kFlagStructuredAppend) msg.append = randomAppend(rng);
                const std::string what = std::string(ny::test::kindName(kind)) + " v" +
                                         std::to_string(version) + " flags " + std::to_string(msg.flags) +
                                         " append " + std::to_string(msg.append) + " \"" +
                                         ny::test::printable(bytes) + "\"";
                const Outcome fixed = roundTrip(msg, version, what);
                fixed.ok ? ++encoded : ++refused;
                // A refusal must be real: the automatic choice, which encodes against the
                // largest capacity, must not find that a version up to this one holds it.
                if (!fixed.ok && version != 0) {
                    const Outcome automatic = roundTrip(msg, 0, what + " (automatic)");
                    EXPECT_TRUE(!automatic.ok || automatic.version > version) << what;
                }
                // And the version that the automatic choice takes must hold it when fixed.
                if (fixed.ok && version == 0) {
                    EXPECT_TRUE(roundTrip(msg, fixed.version, what + " (fixed)").ok) << what;
                }
                if (HasFailure()) return;
            }
        }
    }
    // Both outcomes occur, so the lengths really span the capacities.
    EXPECT_GT(encoded, 1000);
    EXPECT_GT(refused, 100);
}
