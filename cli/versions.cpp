// The versions of the modules this build of the tool holds, as each module reports its own.
#include "cli/versions.h"

#include <cstdio>

#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "nyvorn/despeckle.h"
#include "nyvorn/line.h"
#include "nyvorn/skew.h"
#include "nyvorn/stamp.h"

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
    text += line("NyDspk32", NyDspkGetVersion32());
    text += line("NyLine32", NyLineGetVersion32());
    text += line("NySkew32", NySkewGetVersion32());
    text += line("NyStmp32", NyStampGetVersion32());
    text += line("Ny5w32", NyCodeOneWriteGetVersion());
    return text;
}

} // namespace nyvorn::cli
