// Data encodation of the writer: message bytes to the data codewords of a Code One symbol.
#ifndef NY_CODEONE_ENCODATION_H
#define NY_CODEONE_ENCODATION_H

#include "codeone_symbol/charsets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ny::codeone {

// Option bits of the writer's record that shape the codeword stream.
inline constexpr uint32_t kFlagStructuredAppend = 0x002;
inline constexpr uint32_t kFlagHeader234 = 0x004;
inline constexpr uint32_t kFlagByteOnly = 0x100;

struct Message {
    const uint8_t* data = nullptr;
    size_t length = 0;
    uint32_t flags = 0;
    uint32_t append = 0; // bits 8-15 count, bits 0-7 position; 0 for the header without them
};

// Result of an encoder: on success the codewords hold exactly `capacity` data codewords (the
// message, then pads) and `used` is the number before the pads.
struct Encoded {
    bool ok = false;
    int used = 0;
    int capacity = 0;
};

// Appends the header codewords (structured append, Header234) to out; returns their count.
int writeHeader(const Message& msg, std::vector<uint8_t>& out);

// General encoder in the six modes with the look-ahead; fills out with `capacity` codewords.
Encoded encode(const Message& msg, int capacity, std::vector<uint8_t>& out);

// The whole message as one byte run. version 0 picks the smallest version that holds it;
// the result's capacity is that of the version used.
Encoded encodeByteOnly(const Message& msg, int version, std::vector<uint8_t>& out);

// Encodes for a fixed version (3..10), or for version 0 with the automatic choice; on success
// out holds the chosen version's data codewords and *chosen its code.
Encoded encodeMessage(const Message& msg, int version, std::vector<uint8_t>& out, int* chosen);

// The look-ahead: the mode that the remaining bytes data[pos..end) are best coded in, seen from
// mode `current` (Ascii, C40, Text or Byte).
Mode lookAhead(const uint8_t* data, size_t pos, size_t end, Mode current);

// From data[pos] on, a carriage return, '*' or '>' comes before any byte outside the EDI set.
bool terminatorScan(const uint8_t* data, size_t pos, size_t end);

// Consecutive digits from data[pos] on, counted up to limit.
size_t digitsAhead(const uint8_t* data, size_t pos, size_t end, size_t limit);

// EDI mode accepts a triple at data[pos]: at least three bytes left, all three in the EDI set,
// and no run of digits that ASCII mode would rather take.
bool ediAccepts(const uint8_t* data, size_t pos, size_t end);

// The digit test of the packed modes at a triple boundary: enough digits ahead to leave.
bool digitsFavourAscii(const uint8_t* data, size_t pos, size_t end);

} // namespace ny::codeone

#endif
