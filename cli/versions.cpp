// The versions of the modules this build of the tool holds, as each module reports its own.
#include "cli/versions.h"

#include <cstdio>

#include "nyvorn/bmp.h"
#if NYVORN_HAS_NYDSPK32
#include "nyvorn/despeckle.h"
#endif
#if NYVORN_HAS_NYLINE32
#include "nyvorn/line.h"
#endif
#if NYVORN_HAS_NYSKEW32
#include "nyvorn/skew.h"
#endif
#if NYVORN_HAS_NYSTMP32
#include "nyvorn/stamp.h"
#endif
#if NYVORN_HAS_NY5W32
#include "nyvorn/codeone.h"
#endif

namespace nyvorn::cli {
namespace {

// A version word: the major version in the high half, the minor one in the low half.
std::string line(const char* module, uint32_t version) {
    char text[64];
    std::snprintf(text, sizeof text, "%-9s %u.%02u\n", module, version >> 16, version & 0xFFFF);
    return text;
}

} // namespace

std::string moduleVersions() {
    std::string text = line("Ny1bmp32", NyBmpGetVersion());
#if NYVORN_HAS_NYDSPK32
    text += line("NyDspk32", NyDspkGetVersion32());
#endif
#if NYVORN_HAS_NYLINE32
    text += line("NyLine32", NyLineGetVersion32());
#endif
#if NYVORN_HAS_NYSKEW32
    text += line("NySkew32", NySkewGetVersion32());
#endif
#if NYVORN_HAS_NYSTMP32
    text += line("NyStmp32", NyStampGetVersion32());
#endif
#if NYVORN_HAS_NY5W32
    text += line("Ny5w32", NyCodeOneWriteGetVersion());
#endif
    return text;
}

} // namespace nyvorn::cli
