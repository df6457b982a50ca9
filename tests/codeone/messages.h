// Seeded random messages of the kinds the encoder treats differently.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ny::test {

// Corners draws from one or two bytes of every class (digits, capitals, small letters, space, the
// EDI terminators, shifted punctuation, control and high bytes), where the modes meet.
enum class MessageKind { Digits, Capitals, Small, Edi, Binary, Mixed, Corners };
inline constexpr MessageKind kMessageKinds[] = {
    MessageKind::Digits, MessageKind::Capitals, MessageKind::Small,  MessageKind::Edi,
    MessageKind::Binary, MessageKind::Mixed,    MessageKind::Corners};
const char* kindName(MessageKind kind);

// A message of `length` bytes. Mixed messages are runs of the other kinds, each 1 to 30 bytes.
std::vector<uint8_t> randomMessage(std::mt19937& rng, MessageKind kind, size_t length);

// Bytes as C-like text with escapes, for failure messages.
std::string printable(const std::vector<uint8_t>& bytes);

} // namespace ny::test
