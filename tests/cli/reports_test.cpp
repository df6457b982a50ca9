// The commands that only read page files (info, read) run as batches too: folders with -r, pages of
// one file in parallel with their results in page order, one JSON record per page and a summary,
// failures said per page, and their exit codes.
#include <gtest/gtest.h>

#include "tests/cli/tool.h"

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;
using namespace nyvorn::cli::test;
using ny::test::TempDir;

TEST(Reports, InfoAndReadAsBatches) {
    TempDir dir;
    fs::create_directories(dir.path("in/sub"));
    std::vector<Page> pages;
    for (uint32_t seed = 1; seed <= 9; ++seed) pages.push_back(toPage(smallForm(0, seed), 100 + seed, 200));
    save(pages, dir.path("in/many.tif"));
    ASSERT_EQ(nyvorn(dir, "codeone --module 20 'Board 17 ok' " + dir.path("in/sub/symbol.png").string()).code,
              0);
    const std::string inputs = "-r " + dir.path("in").string();

    for (const char* command : {"info", "read"}) {
        SCOPED_TRACE(command);
        // The same results, in page order, whatever --jobs is.
        const Outcome one = nyvorn(dir, std::string(command) + " --jobs 1 " + inputs);
        const Outcome eight = nyvorn(dir, std::string(command) + " --jobs 8 " + inputs);
        EXPECT_EQ(one.code, 0) << one.err;
        EXPECT_EQ(eight.code, 0) << eight.err;
        EXPECT_EQ(one.out, eight.out);
        EXPECT_EQ(one.err, ""); // results go to standard output, and a run that went well says nothing else
        std::size_t at = 0;
        for (int p = 1; p <= 9; ++p) {
            at = one.out.find(std::string(command) == "info" ? "page " + std::to_string(p) + " "
                                                             : "page " + std::to_string(p) + ":",
                              at);
            ASSERT_NE(at, std::string::npos) << "page " << p << ": " << one.out;
        }
        // A record per page (nine of the TIFF file, one of the symbol) and the summary.
        const Outcome json = nyvorn(dir, std::string(command) + " --json --jobs 4 " + inputs);
        EXPECT_EQ(json.code, 0) << json.err;
        EXPECT_EQ(count(json.out, "\"type\":\"page\""), 10u) << json.out;
        EXPECT_EQ(count(json.out, "\"status\":\"done\""), 10u) << json.out;
        EXPECT_NE(json.out.find("\"type\":\"summary\",\"command\":\"" + std::string(command) + "\""),
                  std::string::npos);
    }
    const Outcome info = nyvorn(dir, "info --json " + dir.path("in/many.tif").string());
    EXPECT_NE(
        info.out.find("\"page\":9,\"status\":\"done\",\"written\":false,\"format\":\"TIFF\",\"width\":800,"
                      "\"height\":600,\"bits_per_pixel\":1,\"x_dpi\":109,\"y_dpi\":200"),
        std::string::npos)
        << info.out;
    const Outcome symbols = nyvorn(dir, "read --json " + inputs);
    EXPECT_NE(symbols.out.find("\"data\":\"Board 17 ok\""), std::string::npos) << symbols.out;

    // Exit codes: 3 when every page was read and none held a symbol, 1 when a page could not be read
    // (said on its record, the other pages still reported), 2 for an input that does not exist.
    const Outcome none = nyvorn(dir, "read --json " + dir.path("in/many.tif").string());
    EXPECT_EQ(none.code, 3) << none.err;
    EXPECT_NE(none.out.find("\"exit\":3"), std::string::npos) << none.out;
    ny::test::writeAll(dir.path("in/broken.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF});
    for (const char* command : {"info", "read"}) {
        SCOPED_TRACE(command);
        const Outcome broken = nyvorn(dir, std::string(command) + " --json " + inputs);
        EXPECT_EQ(broken.code, 1);
        EXPECT_EQ(count(broken.out, "\"status\":\"failed\""), 1u) << broken.out;
        EXPECT_EQ(count(broken.out, "\"status\":\"done\""), 10u) << broken.out; // the others go on
        EXPECT_NE(broken.err.find("broken.tif"), std::string::npos) << broken.err;
        EXPECT_EQ(nyvorn(dir, std::string(command) + " " + dir.path("missing.tif").string()).code, 2);
    }
}

} // namespace
} // namespace nyvorn::cli
