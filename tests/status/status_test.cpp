// NyStatusText: the meaning a module's status has, through the library's export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "nyvorn/despeckle.h"
#include "nyvorn/image_reader.h"
#include "nyvorn/line.h"
#include "nyvorn/skew.h"
#include "nyvorn/stamp.h"
#include "nyvorn/status.h"
#include "nyvorn/symbol_reader.h"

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
    {"Ny5w32", 48, "the data's memory block is shorter than the data length (or holds no zero byte)"},
    {"NyLine32", 28, "the pixel memory block is shorter than the rows (height times bytes per row)"},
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

// Every status a module's header declares, and those of the frame that it returns, reads as
// something other than "unknown status", so that the tool never prints a number without words.
TEST(StatusText, EveryDeclaredStatusHasAMeaning) {
    const std::vector<uint32_t> frame{
        StatusOk,          StatusNoParameters,  StatusNoImage,  StatusLockFailed, StatusNotOneBit,
        StatusNotOnePlane, StatusBlockTooSmall, StatusNoBitmap, StatusNoMemory,   StatusInternalError};
    struct Module {
        const char* name;
        std::vector<uint32_t> own;
    };
    const Module modules[] = {
        {"NyLine32", {StatusLineBadBytesPerRow, StatusLineTooLarge}},
        {"NySkew32",
         {StatusSkewNoWidth, StatusSkewNoHeight, StatusSkewBadStride, StatusSkewNoResolution,
          StatusSkewUnusable, StatusSkewSearchTooNarrow, StatusSkewBadMethod}},
        {"NyDspk32",
         {StatusDspkBadWidth, StatusDspkNoRows, StatusDspkBadBytesPerRow, StatusDspkNoResolution}},
        {"Ny5w32",
         {StatusC1WidthZero, StatusC1HeightZero, StatusC1BytesPerRowZero, StatusC1NoData,
          StatusC1UnsupportedDepth, StatusC1NoResolution, StatusC1BadVersion, StatusC1TooWide,
          StatusC1TooTall, StatusC1DataTooLong, StatusC1DataBlockTooSmall, StatusC1BadAppend}},
        {"Ny1bmp32",
         {StatusBmpBadWidth, StatusBmpBadHeight, StatusBmpBadBytesPerRow, StatusBmpNoHeaderBuffer,
          StatusBmpNoFileName, StatusBmpBadMode, StatusBmpCannotOpen, StatusBmpShortRead,
          StatusBmpWriteFailed, StatusBmpNotBmp, StatusBmpTooLarge, StatusBmpUnsupported}},
        {"NyStmp32",
         {StatusStampNoWidth, StatusStampNoHeight, StatusStampNoRowBytes, StatusStampNoResolution,
          StatusStampAreaWidth, StatusStampAreaHeight, StatusStampTooLarge}},
        {"Ny132",
         {StatusImageNoHeaderBuffer, StatusImageNoFileName, StatusImageBadMode, StatusImageCannotOpen,
          StatusImageDamaged, StatusImageUnknownFormat, StatusImageTooLarge, StatusImageUnsupported}},
        {"Ny7r32",
         {StatusSymbolRecordTooShort, StatusSymbolWidth, StatusSymbolHeight, StatusSymbolBytesPerRow,
          StatusSymbolNoPixels, StatusSymbolDepth, StatusSymbolPlanes, StatusSymbolHeader,
          StatusSymbolTooLarge}},
    };
    for (const Module& m : modules) {
        std::vector<uint32_t> statuses = m.own;
        // The readers fill a descriptor of their own; the image modules go through the frame.
        if (std::string(m.name) != "Ny132" && std::string(m.name) != "Ny7r32")
            statuses.insert(statuses.end(), frame.begin(), frame.end());
        for (const uint32_t status : statuses)
            EXPECT_NE(std::string(NyStatusText(m.name, status)), "unknown status")
                << m.name << " status " << status;
    }
}

} // namespace
