// NyStatusText: the meaning a module's status has, through the library's export.
#include <gtest/gtest.h>

#include <string>

#include "nyvorn/status.h"

namespace {

struct Case {
    const char* module;
    uint32_t status;
    const char* text;
};

const Case cases[] = {
    // A module's own status.
    {"NySkew32", 71, "the skew is steeper than 45 degrees or has no vertical part"},
    {"Ny5w32", 47, "the data do not fit the symbol"},
    // A module's own meaning wins over the shared one of the same number.
    {"Ny7r32", 24, "no pixels, or their memory could not be locked"},
    {"Ny1bmp32", 25, "a bit count or compression that cannot be written"},
    // Shared statuses, for a module without a meaning of its own for them.
    {"NyLine32", 24, "pixel memory could not be locked"},
    {"NyDspk32", 0, "success"},
    // Names compare as Windows compares file names.
    {"nyskew32", 71, "the skew is steeper than 45 degrees or has no vertical part"},
    {"NYSTMP32", 46, "the font is larger than the largest cell"},
    // A status the module does not return, even when another module does.
    {"NySkew32", 55, "unknown status"},
    {"NyLine32", 71, "unknown status"},
    {"Ny132", 0xFFFFFFFFu, "unknown status"},
    // Names that are none of the kit's modules.
    {"NyFoo32", 0, "unknown module"},
    {"NySkew", 71, "unknown module"},
    {"NySkew32.DLL", 71, "unknown module"},
    {"", 0, "unknown module"},
    // No module: the shared meanings only.
    {nullptr, 92, "not enough memory"},
    {nullptr, 71, "unknown status"},
};

TEST(StatusText, GivesTheMeaningOfEachCase) {
    for (const Case& c : cases)
        EXPECT_EQ(std::string(NyStatusText(c.module, c.status)), c.text)
            << (c.module ? c.module : "(null)") << " status " << c.status;
}

} // namespace
