#include "tests/frontend/board_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "tests/support/files.h"

namespace kelvaro::test {

void writeBoard(const std::string& path, const std::vector<BoardSymbol>& symbols) {
    const int width = 700, height = 420, stride = (3 * width + 3) / 4 * 4;
    std::vector<uint8_t> pixels(std::size_t(stride) * height, 215);
    struct {
        NyBitmapInfoHeader h;
        NyRgbQuad masks[3];
    } dib{};
    dib.h = {40, width, -height, 1, 24, 0, 0, 11811, 11811, 0, 0};
    ImageDescriptor image{};
    image.Pixels = pixels.data();
    image.XResolution = 300 | NY_QUIET;
    image.YResolution = 300;
    for (const BoardSymbol& s : symbols) {
        CodeOneWriteParams record;
        NyCodeOneWriteInit(&record, sizeof record);
        record.AreaLeft = s.left, record.AreaTop = s.top;
        record.Data = s.data.data();
        record.DataLength = uint32_t(s.data.size());
        record.ModuleSize = 20; // thousandths of an inch: 6 pixels at 300 dpi
        record.Flags = NY_C1_USE_COLORS;
        record.BarColor = 0x202020;
        record.SpaceColor = 0xE8E8E8;
        ASSERT_EQ(NyCodeOneWriteDIB(&image, &record, &dib), 0u) << s.data;
    }
    BmpWriteParams write;
    NyBmpWriteInit(&write, sizeof write);
    write.FileName = path.c_str();
    write.Mode = NY_BMP_MODE_QUIET;
    ASSERT_EQ(NyBmpWriteDIB(&image, &write, &dib), 0u);
}

void expectEachSymbolLogged(const std::filesystem::path& log, const std::string& board,
                            const std::vector<BoardSymbol>& symbols) {
    const auto bytes = ny::test::readAll(log);
    std::string text(bytes.begin(), bytes.end());
    std::set<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", text.find("\r\n", at) + 2);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.rfind(board + "\r\n ", 0), 0u) << line;
        const std::string rest = line.substr(board.size() + 3);
        int x = 0, y = 0;
        std::size_t data = std::string::npos;
        for (const BoardSymbol& s : symbols)
            if (rest.rfind(s.data, 0) == 0) data = s.data.size();
        ASSERT_NE(data, std::string::npos) << rest;
        ASSERT_EQ(std::sscanf(rest.c_str() + data, " %d  %d ", &x, &y), 2) << rest;
        EXPECT_EQ(rest.substr(data), " " + std::to_string(x) + "  " + std::to_string(y) + " ");
        found.insert(rest.substr(0, data));
        at = end + 2;
    }
    std::set<std::string> painted;
    for (const BoardSymbol& s : symbols) painted.insert(s.data);
    EXPECT_EQ(found, painted);
}

} // namespace kelvaro::test
