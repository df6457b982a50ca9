#include "frame/entry.h"

namespace ny::frame {

Status initRecord(void* record, uint32_t length, const void* defaults, uint32_t defaultLength,
                  uint32_t lengthOffset) {
    if (!record) return StatusNoParameters;
    const uint32_t n = length < defaultLength ? length : defaultLength;
    std::memcpy(record, defaults, n);
    std::memcpy(static_cast<char*>(record) + lengthOffset, &n, sizeof n);
    return StatusOk;
}

} // namespace ny::frame
