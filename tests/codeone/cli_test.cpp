// nyvorn codeone: the size it prints and the symbol it writes, read back from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cli/page_files.h"
#include "codeone/decoder.h"
#include "codeone/version_table.h"
#include "symbol_reader.h"
#include "tests/support/files.h"

namespace {

// Runs the tool; returns its exit code and what it printed on standard output.
int tool(const std::string& args, std::string* out = nullptr) {
    const std::string command = std::string(NYVORN_TOOL) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[256];
    std::string text;
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int status = pclose(pipe);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string decodePage(const nyvorn::cli::Page& page, int version, int module) {
    ny::test::Surface s(page.width, page.height, page.bitsPerPixel);
    s.stride = page.stride;
    s.bytes = page.pixels;
    const auto& v = ny::codeone::versionInfo(version);
    const std::vector<uint8_t> cw = ny::test::codewordsOf(ny::test::readSymbol(s, 0, 0, module, v, 1), v);
    const ny::codeone::Decoded d = ny::codeone::decodeCodewords(cw.data(), size_t(v.dataCodewords));
    return d.ok ? std::string(d.bytes.begin(), d.bytes.end()) : "<undecodable>";
}

} // namespace

TEST(Tool, CodeOne) {
    std::string out;
    EXPECT_EQ(tool("codeone --size --version A --module 17 --units hundredths A", &out), 0);
    EXPECT_EQ(out, "37 x 34 hundredths\n");
    EXPECT_EQ(tool("codeone --size '" + std::string(1481, '!') + "'"), 1); // 47: does not fit
    EXPECT_EQ(tool("codeone --size --version Q A"), 2);

    ny::test::TempDir dir;
    const std::string png = dir.path("symbol.png").string();
    ASSERT_EQ(tool("codeone --module 20 --version B 'Code One!' " + png), 0);
    std::string error;
    auto source = nyvorn::cli::PageSource::open(png, error);
    ASSERT_TRUE(source) << error;
    nyvorn::cli::Page page;
    ASSERT_TRUE(source->next(page, error)) << error;
    EXPECT_EQ(page.width, 26 * 6); // version B with its quiet zone, 6-pixel modules at 300 dpi
    EXPECT_EQ(page.height, 26 * 6);
    EXPECT_EQ(decodePage(page, 4, 6), "Code One!");

    const std::string data = dir.path("data.bin").string();
    std::ofstream(data, std::ios::binary) << std::string("bytes\0with zero", 15);
    ASSERT_EQ(tool("codeone --data-file " + data + " --byte-only " + png), 0);
    source = nyvorn::cli::PageSource::open(png, error);
    ASSERT_TRUE(source && source->next(page, error)) << error;
    EXPECT_EQ(decodePage(page, 4, 5), std::string("bytes\0with zero", 15));
}
