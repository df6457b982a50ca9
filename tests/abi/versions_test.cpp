// Each module reports the version its library file carries (the build's VERSION, from which the
// Linux file name lib<Name>.so.<major>.<minor> and the SONAME lib<Name>.so.<major> come).
#include <gtest/gtest.h>

#include <string>

#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "nyvorn/despeckle.h"
#include "nyvorn/line.h"
#include "nyvorn/skew.h"
#include "nyvorn/stamp.h"

namespace {

std::string text(uint32_t version) {
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

TEST(ModuleVersions, MatchTheLibraryVersions) {
    const struct {
        const char* module;
        uint32_t reported;
        const char* library;
    } modules[] = {
        {"Ny1bmp32", NyBmpGetVersion(), NY_VERSION_Ny1bmp32},
        {"NyDspk32", NyDspkGetVersion32(), NY_VERSION_NyDspk32},
        {"NyLine32", NyLineGetVersion32(), NY_VERSION_NyLine32},
        {"NySkew32", NySkewGetVersion32(), NY_VERSION_NySkew32},
        {"Ny5w32", NyCodeOneWriteGetVersion(), NY_VERSION_Ny5w32},
        {"NyStmp32", NyStampGetVersion32(), NY_VERSION_NyStmp32},
    };
    for (const auto& m : modules) EXPECT_EQ(text(m.reported), m.library) << m.module;
}

} // namespace
