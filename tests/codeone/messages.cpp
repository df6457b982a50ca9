/*
 * Draws test messages from a generator that the caller owns, so the same seed and the same order
 * of calls repeat them on the same standard library. randomMessage settles the kind of each
 * stretch, randomByte turns a kind into one byte, and kindName and printable put kinds and bytes
 * into readable text.
 */
#include "messages.h"

#include <cstdio>

namespace ny::test {
namespace {

uint8_t pick(std::mt19937& rng, const char* set) {
    // The length stops before the terminating null, so that byte is not drawn. The set must not be
    // empty, or n - 1 would wrap around.
    const size_t n = std::char_traits<char>::length(set);
    return uint8_t(set[std::uniform_int_distribution<size_t>(0, n - 1)(rng)]);
}

uint8_t randomByte(std::mt19937& rng, MessageKind kind) {
    switch (kind) {
    case MessageKind::Digits:
        return pick(rng, "0123456789");
    case MessageKind::Capitals:
        return pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    case MessageKind::Small:
        return pick(rng, "abcdefghijklmnopqrstuvwxyz .,");
    case MessageKind::Edi:
        return pick(rng, "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case MessageKind::Corners: {
        // An array with a known size, because the 0x00 among the values would end a string given
        // to pick.
        static const uint8_t corners[] = {'0', '1', '9', 'A', 'Z',  'a',  'z',  ' ',  '\r', '*',
                                          '>', '!', '`', '{', 0x00, 0x7F, 0x80, 0xC8, 0xFF};
        return corners[std::uniform_int_distribution<size_t>(0, std::size(corners) - 1)(rng)];
    }
    // Binary comes here. The distribution runs over int because the standard does not allow
    // uint8_t as its type.
    default:
        return uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
    }
}

} // namespace

const char* kindName(MessageKind kind) {
    // Indexed by the enum's value, so the order must follow the declaration of MessageKind.
    static const char* const names[] = {"digits", "capitals", "small", "edi", "binary", "mixed", "corners"};
    return names[int(kind)];
}

std::vector<uint8_t> randomMessage(std::mt19937& rng, MessageKind kind, size_t length) {
    std::vector<uint8_t> out;
    out.reserve(length);
    while (out.size() < length) {
        if (kind != MessageKind::Mixed && kind != MessageKind::Corners) {
            out.push_back(randomByte(rng, kind));
            continue;
        }
        // Values 0 to 4 are Digits to Binary, so a part is never itself Mixed.
        const auto part =
            kind == MessageKind::Corners ? kind : MessageKind(std::uniform_int_distribution<int>(0, 4)(rng));
        const size_t run =
            std::uniform_int_distribution<size_t>(1, kind == MessageKind::Corners ? 6 : 30)(rng);
        const uint8_t repeat = randomByte(rng, part);
        // The second condition cuts the last run: with 8 of 10 bytes filled, a run of 5 adds only
        // 2.
        for (size_t i = 0; i < run && out.size() < length; ++i)
            out.push_back(kind == MessageKind::Corners ? repeat : randomByte(rng, part));
    }
    return out;
}

std::string printable(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        // The backslash is escaped too, so a literal \x41 in a message cannot look like an escaped
        // byte and different messages give different text.
        if (b >= 32 && b < 127 && b != '\\') {
            s += char(b);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        }
    }
    return s;
}

} // namespace ny::test
