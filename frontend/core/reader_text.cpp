#include "frontend/core/reader_text.h"

#include <iterator>

namespace kelvaro {
namespace {

struct Meaning {
    uint32_t status;
    const char* words;
};

constexpr Meaning kImageReader[] = {
    {82, "the file could not be opened"},
    {83, "the file ends early or its data are damaged"},
    {85, "the file is no picture the reader knows"},
    {86, "the picture is too large"},
    {87, "a kind of picture the reader cannot read"},
    {92, "there is not enough memory for the picture"},
};

constexpr Meaning kSymbolReader[] = {
    {21, "there is no picture to read"},
    {22, "there is no picture to read"},
    {24, "there is no picture to read"},
    {23, "the picture is of a kind the symbol reader cannot read"},
    {25, "the picture is of a kind the symbol reader cannot read"},
    {26, "the picture is of a kind the symbol reader cannot read"},
    {32, "the picture is of a kind the symbol reader cannot read"},
    {86, "the picture is too large"},
    {92, "there is not enough memory for the search"},
};

template <std::size_t N>
std::string lookUp(const Meaning (&table)[N], uint32_t status, const char* otherwise) {
    const char* words = otherwise;
    for (const Meaning& m : table)
        if (m.status == status) words = m.words;
    return std::string(words) + " (status " + std::to_string(status) + ")";
}

} // namespace

std::string imageReadText(uint32_t status) {
    return lookUp(kImageReader, status, "the reader refused the request");
}

std::string symbolReadText(uint32_t status) {
    return lookUp(kSymbolReader, status, "the symbol reader refused the request");
}

} // namespace kelvaro
