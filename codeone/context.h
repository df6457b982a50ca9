// The state of one symbol call: the caller's record, checked and converted into pixels. The
// driver's preparation fills it for a painting call and for the size query alike; placing the
// symbol then shrinks the area to the symbol and aligns it.
#ifndef NY_CODEONE_CONTEXT_H
#define NY_CODEONE_CONTEXT_H

#include "encodation.h"

#include <cstdint>

namespace ny::codeone {

struct Context {
    uint32_t flags = 0;
    uint32_t version = 0;
    Message message;
    int64_t module = 5;
    int64_t left = 0, top = 0, width = 0, height = 0; // the placement area, then the symbol
    uint32_t bar = 0, space = 0xFFFFFFFFu;
    bool noBackground = false;
};

} // namespace ny::codeone

#endif
