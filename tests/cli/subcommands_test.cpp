// Every subcommand that turns page files into page files runs the same pipeline: the same table of
// batch cases (multi-page files, existing outputs, a full disk, an unreadable input, a dry run, an
// interrupted run, bad usage) with nothing lost and nothing partial, the same JSON records and
// exit codes; and the outputs only that pipeline makes: joined files, one file per page, PDF,
// standard input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "tests/cli/tool.h"

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;
using namespace nyvorn::cli::test;
using ny::test::TempDir;

// Each subcommand with the options that make it run on any 1-bit page.
const struct {
    const char* name;
    const char* options;
} subcommands[] = {
    {"clean", ""},   {"deskew", ""}, {"despeckle", ""}, {"lines", ""}, {"stamp", "--text Batch"},
    {"convert", ""},
};

std::string run(const char* command, const char* options, const std::string& rest) {
    return std::string(command) + " " + options + " " + rest;
}

// No file of the folder is a temporary one.
void expectNoTemporaries(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".nyvorn-", 0), 0u) << e.path();
}

// Every line of standard output parses as JSON (by Python's parser, which keeps names that are no
// UTF-8 as surrogate escapes).
bool validJson(const TempDir& dir) {
    const std::string command =
        "python3 -c 'import json,sys\nfor l in sys.stdin: json.loads(l)' <" + dir.path("stdout.txt").string();
    return std::system(command.c_str()) == 0;
}

TEST(Subcommands, TheSameBatchCasesWithNothingLostAndNothingPartial) {
    TempDir dir;
    const fs::path three = dir.path("three.tif");
    save({toPage(smallForm(0, 1)), toPage(smallForm(0, 2)), toPage(smallForm(0, 3))}, three);
    save(toPage(smallForm(0, 4)), dir.path("good.tif"));
    ny::test::writeAll(dir.path("bad.tif"), {'I', 'I', 42, 0, 9, 9}); // not a TIFF file it can read
    for (const auto& c : subcommands) {
        SCOPED_TRACE(c.name);
        const fs::path work = dir.path(std::string("w-") + c.name);
        fs::create_directories(work);
        const fs::path out = work / "out.tif";

        // Multi-page: every page in, every page out, one record each and a summary.
        Outcome r = nyvorn(dir, run(c.name, c.options, "--json " + three.string() + " " + out.string()));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(load(out).size(), 3u);
        EXPECT_EQ(count(r.out, "\"type\":\"page\""), 3u) << r.out;
        EXPECT_EQ(count(r.out, "\"status\":\"done\""), 3u) << r.out;
        EXPECT_NE(r.out.find("{\"type\":\"summary\",\"command\":\"" + std::string(c.name) + "\""),
                  std::string::npos);
        EXPECT_NE(r.out.find("\"exit\":0}"), std::string::npos) << r.out;
        EXPECT_TRUE(validJson(dir)) << r.out;
        EXPECT_NE(r.err.find("three.tif page 3"), std::string::npos) << r.err;

        // An existing output is kept, each of its pages reported as skipped, exit 1; --force replaces it.
        const auto before = ny::test::readAll(out);
        r = nyvorn(dir, run(c.name, c.options, "--json " + three.string() + " " + out.string()));
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(count(r.out, "\"status\":\"skipped\",\"reason\":"), 3u) << r.out;
        EXPECT_NE(r.err.find("add --force"), std::string::npos) << r.err;
        EXPECT_TRUE(ny::test::readAll(out) == before);
        EXPECT_EQ(nyvorn(dir, run(c.name, c.options, "-f " + three.string() + " " + out.string())).code, 0);

        // A full disk (the file size limit): the run fails and leaves neither the output nor a
        // temporary file.
        const fs::path full = work / "full.tif";
        r = nyvorn(dir, run(c.name, c.options, three.string() + " " + full.string()),
                   "trap '' XFSZ; ulimit -f 1; ");
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_FALSE(fs::exists(full));
        expectNoTemporaries(work);

        // An unreadable input: its failure is recorded with the reason, the other input is written.
        const fs::path folder = work / "batch";
        r = nyvorn(dir, run(c.name, c.options,
                            "--json " + dir.path("bad.tif").string() + " " + dir.path("good.tif").string() +
                                " " + dir.path("missing.tif").string() + " " + folder.string()));
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(count(r.out, "\"status\":\"failed\",\"reason\":"), 2u) << r.out;
        EXPECT_NE(r.out.find("\"failed\":2"), std::string::npos) << r.out;
        EXPECT_EQ(load(folder / "good.tif").size(), 1u);
        EXPECT_FALSE(fs::exists(folder / "bad.tif"));
        EXPECT_EQ(r.err.find("bad.tif: " + dir.path("bad.tif").string()), std::string::npos) << r.err;

        // A dry run works on every page, writes nothing and says so, and names the output it would write.
        const fs::path dry = work / "dry.tif";
        r = nyvorn(dir, run(c.name, c.options, "-n --json " + three.string() + " " + dry.string()));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(fs::exists(dry));
        EXPECT_NE(r.err.find("nothing written (dry run)"), std::string::npos) << r.err;
        EXPECT_EQ(count(r.out, "\"output\":\"" + dry.string() + "\""), 3u) << r.out;
        EXPECT_EQ(count(r.out, "\"written\":false"), 3u) << r.out;

        // Bad usage: an output extension that names no format.
        r = nyvorn(dir, run(c.name, c.options, three.string() + " " + (work / "out.gif").string()));
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("nyvorn: " + std::string(c.name) + ": "), std::string::npos) << r.err;
        expectNoTemporaries(work);
    }
}

// SIGINT in the middle of a multi-page file: the pages at work finish, the output is not kept
// (it would lack pages), nothing temporary is left, and the exit code says so.
TEST(Subcommands, InterruptedMultiPageFileLeavesNothing) {
    TempDir dir;
    const Page page = toPage(ny::bench::makePage());
    save(std::vector<Page>(40, page), dir.path("long.tif"));
    for (const auto& c : subcommands) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path(std::string("long-") + c.name + ".tif");
        // Interrupted once the first page is done (its line said), when the handlers are surely in
        // place: a fixed sleep lost the race on a loaded machine under the sanitizers.
        const std::string err = dir.path("err.txt").string();
        const std::string command =
            "rm -f " + err + "; " + std::string(NYVORN_EXE) + " " +
            run(c.name, c.options, "--jobs 2 --json ") + dir.path("long.tif").string() + " " + out.string() +
            " >" + dir.path("out.txt").string() + " 2>" + err + " & pid=$!; n=0; until grep -q \"page 1\" " +
            err + " || [ $n -gt 3000 ]; do n=$((n+1)); sleep 0.01; done; kill -INT $pid; wait $pid";
        const int status = std::system(("/bin/sh -c '" + command + "'").c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_FALSE(fs::exists(out));
        expectNoTemporaries(dir.path(""));
        const std::string json = slurp(dir.path("out.txt"));
        EXPECT_NE(json.find("\"interrupted\":true"), std::string::npos) << json;
    }
}

// A page in the middle of a multi-page file that cannot be read, while its neighbours are read by
// other threads: the page fails with its reason, the output that would lack it is not kept and
// the pages around it say why; where nothing is written, every other page is still done.
TEST(Subcommands, UnreadablePageInsideAFileReadInParallel) {
    TempDir dir;
    std::vector<Page> pages;
    for (uint32_t seed = 1; seed <= 6; ++seed) pages.push_back(toPage(smallForm(0, seed)));
    ny::bench::PageOptions large;
    large.width = 1600, large.height = 1200, large.specks = 0;
    pages[3] = toPage(ny::bench::makePage(large)); // more pixels than --max-pixels lets in
    save(pages, dir.path("in.tif"));
    const std::string in = dir.path("in.tif").string(), out = dir.path("out.tif").string();
    Outcome r = nyvorn(dir, "clean --json --jobs 4 --max-pixels 1000000 " + in + " " + out);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(fs::exists(out));
    expectNoTemporaries(dir.path(""));
    EXPECT_NE(r.out.find("\"page\":4,\"status\":\"failed\""), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "\"status\":\"done\""), 0u) << r.out;
    EXPECT_EQ(count(r.out, "not written: page 4 of "), count(r.out, "\"status\":\"skipped\"")) << r.out;
    EXPECT_GE(count(r.out, "\"status\":\"skipped\""), 3u) << r.out; // pages 1 to 3 at least

    r = nyvorn(dir, "clean -n --json --jobs 4 --max-pixels 1000000 " + in + " " + out);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(count(r.out, "\"status\":\"done\""), 5u) << r.out;
    EXPECT_EQ(count(r.out, "\"status\":\"failed\""), 1u) << r.out;
}

// Pages of one file worked on in parallel come out in their order, the same bytes as one at a time.
TEST(Subcommands, PagesOfOneFileInParallelKeepTheirOrder) {
    TempDir dir;
    std::vector<Page> pages;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        pages.push_back(toPage(smallForm(seed % 3 ? 1.0 : -0.5, seed)));
    save(pages, dir.path("in.tif"));
    std::vector<uint8_t> outputs[2];
    for (int jobs : {1, 8}) {
        const fs::path out = dir.path("out" + std::to_string(jobs) + ".tif");
        const Outcome r = nyvorn(dir, "clean --json --jobs " + std::to_string(jobs) + " " +
                                          dir.path("in.tif").string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << r.err;
        outputs[jobs == 8] = ny::test::readAll(out);
        std::size_t at = 0;
        for (int p = 1; p <= 12; ++p) {
            at = r.out.find("\"page\":" + std::to_string(p) + ",", at);
            ASSERT_NE(at, std::string::npos) << "page " << p << " out of order: " << r.out;
        }
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// Several inputs into one .tif or .pdf join their pages; a pattern splits them one file a page;
// several inputs into one single-page file are refused before anything is read.
TEST(Subcommands, JoinSplitAndTheirLimits) {
    TempDir dir;
    save({toPage(smallForm(0, 1)), toPage(smallForm(0, 2))}, dir.path("two.tif"));
    save(toPage(smallForm(0, 3)), dir.path("one.png"));
    const std::string inputs = dir.path("two.tif").string() + " " + dir.path("one.png").string();
    Outcome r = nyvorn(dir, "convert " + inputs + " " + dir.path("all.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto joined = load(dir.path("all.tif"));
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[2].pixels, toPage(smallForm(0, 3)).pixels);

    r = nyvorn(dir, "convert " + dir.path("all.tif").string() + " " + dir.path("page-%02d.png").string());
    ASSERT_EQ(r.code, 0) << r.err;
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(load(dir.path("page-0" + std::to_string(p) + ".png")).at(0).pixels, joined[p - 1].pixels);
    EXPECT_FALSE(fs::exists(dir.path("page-04.png")));

    r = nyvorn(dir, "convert " + inputs + " " + dir.path("all.png").string());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("pattern"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path("all.png")));
}

// PDF output: the images inside give back each page's pixels (a 1-bit page as CCITT group 4, a
// grey one with its levels), each at its own resolution, so each page keeps its size on paper.
TEST(Subcommands, PdfPagesHoldTheirPixelsAndResolution) {
    if (std::system("command -v pdfimages >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfimages is not installed";
    TempDir dir;
    const Page bits = toPage(smallForm(0, 5), 200, 100);
    Page grey;
    grey.allocate(90, 40, 8);
    grey.xDpi = grey.yDpi = 150;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x) grey.row(y)[x] = uint8_t(x * 2 + y);
    save(bits, dir.path("bits.tif"));
    save(grey, dir.path("grey.png"));
    const std::string pdf = dir.path("both.pdf").string();
    const Outcome r = nyvorn(dir, "convert " + dir.path("bits.tif").string() + " " +
                                      dir.path("grey.png").string() + " " + pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(std::system(("pdfimages -list " + pdf + " >" + dir.path("list.txt").string()).c_str()), 0);
    const std::string list = slurp(dir.path("list.txt"));
    EXPECT_NE(list.find("ccitt"), std::string::npos) << list;
    EXPECT_NE(list.find("200   100"), std::string::npos) << list;
    EXPECT_NE(list.find("150   150"), std::string::npos) << list;
    ASSERT_EQ(std::system(("pdfimages -png " + pdf + " " + dir.path("image").string()).c_str()), 0);
    EXPECT_EQ(load(dir.path("image-000.png")).at(0).pixels, bits.pixels);
    EXPECT_EQ(load(dir.path("image-001.png")).at(0).pixels, grey.pixels);
}

// `-` reads standard input and writes standard output (in --format), and JSON names that are no
// UTF-8 stay valid and come back as the same bytes.
TEST(Subcommands, StandardStreamsAndNamesThatAreNoUtf8) {
    TempDir dir;
    save(toPage(smallForm(0, 6)), dir.path("in.bmp"));
    Outcome r = nyvorn(dir, "convert --format png - -", "cat " + dir.path("in.bmp").string() + " | ");
    ASSERT_EQ(r.code, 0) << r.err;
    ny::test::writeAll(dir.path("piped.png"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    EXPECT_EQ(load(dir.path("piped.png")).at(0).pixels, toPage(smallForm(0, 6)).pixels);
    EXPECT_EQ(nyvorn(dir, "convert --json - -").code, 2);

    const std::string odd = dir.path("p\xff\xfe.bmp").string();
    fs::copy_file(dir.path("in.bmp"), odd);
    r = nyvorn(dir, "despeckle --json -n '" + odd + "' " + dir.path("x.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(validJson(dir)) << r.out;
    const std::string check =
        "python3 -c 'import json,os,sys\nr=json.loads(sys.stdin.readline())\n"
        "sys.exit(os.fsencode(r[\"input\"]).endswith(b\"p\\xff\\xfe.bmp\") is False)' <" +
        dir.path("stdout.txt").string();
    EXPECT_EQ(std::system(check.c_str()), 0) << r.out;
}

} // namespace
} // namespace nyvorn::cli

namespace nyvorn::cli {
namespace {

// Options in words give the pages their numbers give; a preset is the options it names, and an
// option given beside it wins.
TEST(Subcommands, WordsAndPresetsAreTheOptionsTheyName) {
    TempDir dir;
    save(toPage(smallForm(1.0, 7)), dir.path("in.tif"));
    const std::string in = dir.path("in.tif").string();
    const struct {
        std::string words, numbers;
    } cases[] = {
        {"lines --directions vertical --passes both", "lines --directions 2 --passes 3"},
        {"despeckle --mode 3x3-pinholes", "despeckle --mode 3"},
        {"clean --preset book", "clean --no-lines"},
        {"clean --preset fax --max-angle 5", "clean --despeckle-speck-size 0.35"},
        {"clean --preset ocr", "clean --no-lines --despeckle-mode components-all"},
        {"clean --preset ocr --despeckle-speck-space 0.3", "clean --no-lines --despeckle-speck-space 0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_EQ(nyvorn(dir, c.words + " -f " + in + " " + dir.path("a.tif").string()).code, 0);
        ASSERT_EQ(nyvorn(dir, c.numbers + " -f " + in + " " + dir.path("b.tif").string()).code, 0);
        EXPECT_TRUE(ny::test::readAll(dir.path("a.tif")) == ny::test::readAll(dir.path("b.tif")));
    }
    EXPECT_NE(ny::test::readAll(dir.path("a.tif")), ny::test::readAll(in));
    Outcome r = nyvorn(dir, "help json");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\"type\":\"summary\""), std::string::npos) << r.out;
    EXPECT_EQ(nyvorn(dir, "help lines").code, 0);
    EXPECT_EQ(nyvorn(dir, "help sharpen").code, 2);
    // --help or -h after the files still gives the command's help.
    r = nyvorn(dir, "clean " + in + " --help");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: nyvorn clean"), std::string::npos) << r.out << r.err;
    r = nyvorn(dir, "lines " + in + " -h");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: nyvorn lines"), std::string::npos) << r.out << r.err;
}

// A build configured without Tesseract has the ocr command, which says that it cannot read.
TEST(Subcommands, OcrWithoutTesseractSaysSo) {
#if NYVORN_TOOL_HAS_OCR
    GTEST_SKIP() << "this build reads pages (tests/quality/ocr_test.cpp)";
#endif
    TempDir dir;
    save(toPage(smallForm(0, 3)), dir.path("in.tif"));
    const Outcome r = nyvorn(dir, "ocr " + dir.path("in.tif").string() + " " + dir.path("out.pdf").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("has no OCR"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path("out.pdf")));
}

} // namespace
} // namespace nyvorn::cli

namespace nyvorn::cli {
namespace {

// convert copies a BMP file's header: fields the BMP reader tolerates but other readers refuse (a
// negative width, more colours than the table holds) come out mended, the pixels unchanged.
TEST(Subcommands, ConvertBmpMendsFieldsOtherReadersRefuse) {
    TempDir dir;
    Page grey;
    grey.allocate(37, 5, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) grey.row(y)[x] = uint8_t(x * 7 + y);
    save(grey, dir.path("in.bmp"));
    std::vector<uint8_t> bytes = ny::test::readAll(dir.path("in.bmp"));
    auto field = [&bytes](int at) {
        return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto set = [&bytes](int at, int32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(v) >> 8 * i);
    };
    set(18, -37); // biWidth
    set(46, 300); // biClrUsed of an 8-bit picture
    ny::test::writeAll(dir.path("in.bmp"), bytes);
    const Outcome r =
        nyvorn(dir, "convert " + dir.path("in.bmp").string() + " " + dir.path("out.bmp").string());
    ASSERT_EQ(r.code, 0) << r.err;
    bytes = ny::test::readAll(dir.path("out.bmp"));
    EXPECT_EQ(field(18), 37);
    EXPECT_LE(uint32_t(field(46)), 256u);
    const std::vector<Page> out = load(dir.path("out.bmp"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pixels, grey.pixels);
}

} // namespace
} // namespace nyvorn::cli
