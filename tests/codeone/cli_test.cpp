// nyvorn codeone: the size it prints and the symbol it writes, read back from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cli/page_files.h"
#include "codeone_symbol/decoder.h"
#include "codeone_symbol/version_table.h"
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
    ASSERT_EQ(tool("codeone --force --data-file " + data + " --byte-only " + png), 0);
    source = nyvorn::cli::PageSource::open(png, error);
    ASSERT_TRUE(source && source->next(page, error)) << error;
    EXPECT_EQ(decodePage(page, 4, 5), std::string("bytes\0with zero", 15));
}

// nyvorn read: 0 with the symbol's data, 3 for a picture without one, 2 for modules below 2
// pixels, and 2-pixel modules read with --min-module 2 only.
TEST(Tool, Read) {
    ny::test::TempDir dir;
    const std::string symbol = dir.path("symbol.png").string();
    ASSERT_EQ(tool("codeone --module 20 --version C 'Board 17 ok' " + symbol), 0);
    std::string out;
    EXPECT_EQ(tool("read " + symbol, &out), 0);
    EXPECT_NE(out.find("\"Board 17 ok\""), std::string::npos) << out;
    EXPECT_EQ(tool("read --json " + symbol, &out), 0);
    EXPECT_NE(out.find("\"data\":\"Board 17 ok\""), std::string::npos) << out;

    // The same symbol with 2-pixel modules: a 1-bit BMP, every module 2 x 2 pixels.
    std::string error;
    auto source = nyvorn::cli::PageSource::open(symbol, error);
    nyvorn::cli::Page page;
    ASSERT_TRUE(source && source->next(page, error)) << error;
    const int module = 6, w = page.width / module * 2, h = page.height / module * 2;
    const int stride = (w + 31) / 32 * 4;
    ny::test::Bytes bmp;
    bmp.u8('B').u8('M').u32(62 + uint32_t(stride * h)).u32(0).u32(62);
    bmp.u32(40)
        .u32(uint32_t(w))
        .u32(uint32_t(h))
        .u16(1)
        .u16(1)
        .u32(0)
        .u32(uint32_t(stride * h))
        .u32(0)
        .u32(0);
    bmp.u32(2).u32(2).u32(0x00FFFFFF).u32(0); // white, black: a set bit is dark
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < w; ++x) {
            const int sx = x / 2 * module + module / 2, sy = y / 2 * module + module / 2;
            const bool dark = page.ink(sx, sy);
            if (dark) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        bmp.raw(row);
    }
    const std::string small = dir.path("small.bmp").string();
    ny::test::writeAll(small, bmp.data);
    EXPECT_EQ(tool("read " + small, &out), 3) << out;
    EXPECT_EQ(tool("read --min-module 2 " + small, &out), 0) << out;
    EXPECT_NE(out.find("modules of 2.00 pixels"), std::string::npos) << out;
    EXPECT_EQ(tool("read --min-module 1 " + small), 2);
    EXPECT_EQ(tool("read " + dir.path("missing.png").string()), 2); // not an existing file
}
