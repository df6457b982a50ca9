// The header of the codeword stream, written before the message by both encoders.
//
// Structured append names this symbol's place in a set: without a count and position it is the
// single codeword 233; for sets of up to 15 symbols at positions up to 15 it is one codeword
// 15 * (position - 1) + (count - 1), at most 224, then 233; otherwise the position, the count and
// 233. A count or position of 16 takes the long form, because 15 * (position - 1) + 15 would be
// the codeword of (position + 1, count 1) and position 16 would reach 225-239, where 233, 234
// and 235 have meanings of their own. Header234 adds the codeword 234.
#include "encodation.h"

namespace ny::codeone {

int writeHeader(const Message& msg, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    if (msg.flags & kFlagStructuredAppend) {
        if (msg.append != 0) {
            const uint32_t count = (msg.append >> 8) & 0xFF;
            const uint32_t position = msg.append & 0xFF;
            if (count < 16 && position < 16) {
                out.push_back(uint8_t(15 * (position - 1) + (count - 1)));
            } else {
                out.push_back(uint8_t(position));
                out.push_back(uint8_t(count));
            }
        }
        out.push_back(kAppendEnd);
    }
    if (msg.flags & kFlagHeader234) out.push_back(kHeader234);
    return int(out.size() - start);
}

} // namespace ny::codeone
