// What each module's statuses mean, in the words the nyvorn tool prints. A module's own entry wins
// over the shared one of the same number (Ny7r32's 24 says more than the frame's).
#include "status/meanings.h"

namespace ny::status {
namespace {

struct Meaning {
    const char* module; // null: every module
    uint32_t status;
    const char* text;
};

constexpr const char* kModules[] = {"Ny1bmp32", "NyDspk32", "NyLine32", "NySkew32",
                                    "Ny5w32",   "NyStmp32", "Ny132",    "Ny7r32"};

constexpr Meaning kMeanings[] = {
    {nullptr, 0, "success"},
    {nullptr, 10, "parameter record missing"},
    {nullptr, 20, "image descriptor missing"},
    {nullptr, 24, "pixel memory could not be locked"},
    {nullptr, 25, "not a 1-bit image"},
    {nullptr, 26, "more than one colour plane"},
    {nullptr, 27, "a length in inches or millimetres needs the image's resolution"},
    {nullptr, 28, "the pixel memory block is shorter than the rows (height times bytes per row)"},
    {nullptr, 32, "bitmap missing or unreadable"},
    {nullptr, 92, "not enough memory"},
    {nullptr, 99, "internal error"},
    {"Ny1bmp32", 21, "width not positive or too large"},
    {"Ny1bmp32", 22, "height not positive, or the file would be too large"},
    {"Ny1bmp32", 23, "bytes per row not positive or too large"},
    {"Ny1bmp32", 25, "a bit count or compression that cannot be written"},
    {"Ny1bmp32", 33, "header buffer missing"},
    {"Ny1bmp32", 34, "no file name"},
    {"Ny1bmp32", 40, "bad read or write mode"},
    {"Ny1bmp32", 82, "the file could not be opened or created"},
    {"Ny1bmp32", 83, "the file ends early or is damaged"},
    {"Ny1bmp32", 84, "the file could not be written"},
    {"Ny1bmp32", 85, "not a BMP file"},
    {"Ny1bmp32", 86, "the picture is larger than the largest image the reader takes"},
    {"Ny1bmp32", 87, "a kind of BMP that cannot be read, or sizes that cannot be an image"},
    {"NyLine32", 23, "rows shorter than the width needs (BytesPerRow below (Width + 7) / 8)"},
    {"NyLine32", 41, "image wider or taller than 32 767 pixels"},
    {"NyDspk32", 21, "width 0, negative or wider than the row stride"},
    {"NyDspk32", 22, "no rows (row count 0, too large, or a negative height)"},
    {"NyDspk32", 23, "bytes per row 0 or negative"},
    {"NySkew32", 21, "the width is not positive"},
    {"NySkew32", 22, "the height is not positive"},
    {"NySkew32", 23, "the bytes per row cannot hold a row"},
    {"NySkew32", 71, "the skew is steeper than 45 degrees or has no vertical part"},
    {"NySkew32", 73, "the margin search band is narrower than 8 pixels"},
    {"NySkew32", 74, "unknown measuring method"},
    {"Ny5w32", 21, "image width 0"},
    {"Ny5w32", 22, "image height 0"},
    {"Ny5w32", 23, "bytes per row 0"},
    {"Ny5w32", 24, "no data, or its memory could not be locked"},
    {"Ny5w32", 25, "a bit count that cannot be painted, or a compressed bitmap"},
    {"Ny5w32", 32, "bitmap unreadable, or the bitmap header missing or of an unknown size"},
    {"Ny5w32", 41, "no such symbol version"},
    {"Ny5w32", 44, "the symbol does not fit the area's width, or the area starts outside the image"},
    {"Ny5w32", 45, "the symbol does not fit the area's height, or the area starts below the image"},
    {"Ny5w32", 47, "the data do not fit the symbol"},
    {"Ny5w32", 48, "the data's memory block is shorter than the data length (or holds no zero byte)"},
    {"Ny5w32", 53, "a structured-append setting that cannot be coded"},
    {"Ny5w32", 92, "image pixels missing or not lockable, or not enough memory"},
    {"NyStmp32", 21, "image width not positive"},
    {"NyStmp32", 22, "image height not positive"},
    {"NyStmp32", 23, "bytes per row not positive"},
    {"NyStmp32", 32, "bitmap or header unusable, or the font or working bitmap could not be made"},
    {"NyStmp32", 44, "validation area not inside the image's width"},
    {"NyStmp32", 45, "validation area not inside the image's height"},
    {"NyStmp32", 46, "the font is larger than the largest cell"},
    {"Ny132", 33, "header buffer missing"},
    {"Ny132", 34, "no file name"},
    {"Ny132", 40, "bad read mode"},
    {"Ny132", 82, "the file could not be opened"},
    {"Ny132", 83, "the file ends early or is damaged"},
    {"Ny132", 85, "neither a BMP, a TIFF nor a PNG file"},
    {"Ny132", 86, "the picture is larger than the largest image the reader takes"},
    {"Ny132", 87, "a kind of picture that cannot be read"},
    {"Ny7r32", 11, "the record's Length does not cover its results"},
    {"Ny7r32", 21, "the picture is empty (width 0)"},
    {"Ny7r32", 22, "the picture is empty (height 0)"},
    {"Ny7r32", 23, "bytes per row too few for the width"},
    {"Ny7r32", 24, "no pixels, or their memory could not be locked"},
    {"Ny7r32", 25, "a bit count that cannot be read (not 1, 4, 8 or 24), or a compressed bitmap"},
    {"Ny7r32", 26, "more than one colour plane"},
    {"Ny7r32", 32, "the bitmap header is not 40 bytes"},
    {"Ny7r32", 86, "the picture is larger than the largest picture the reader takes"},
};

// Module names compare as Windows compares file names: ASCII letters in either case.
bool sameName(const char* a, const char* b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

bool isModule(const char* name) {
    for (const char* m : kModules)
        if (sameName(m, name)) return true;
    return false;
}

} // namespace

const char* meaning(const char* module, uint32_t status) {
    if (module && !isModule(module)) return "unknown module";
    if (module)
        for (const auto& m : kMeanings)
            if (m.module && m.status == status && sameName(m.module, module)) return m.text;
    for (const auto& m : kMeanings)
        if (!m.module && m.status == status) return m.text;
    return "unknown status";
}

} // namespace ny::status
