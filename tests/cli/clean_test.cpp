// nyvorn clean end to end, through the program itself: generated form pages cleaned and measured
// again, every format in and out, the deskew safety rules and the sign of angles, batches that give
// the same bytes whatever --jobs is, failures and bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tiffio.h>

#include "bench/page_generator.h"
#include "cli/page_files.h"
#include "cli/skew_settings.h"
#include "tests/cli/tool.h"
#include "tests/support/files.h"

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;
using namespace nyvorn::cli::test;
using ny::test::TempDir;

[[maybe_unused]] std::size_t differing(const Page& a, const Page& b) {
    std::size_t n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += a.ink(x, y) != b.ink(x, y);
    return n;
}

TEST(Clean, EveryFormatInAndOutGivesThePixels) {
    TempDir dir;
    const Page form = toPage(smallForm(1.0));
    std::vector<std::string> inputs;
    for (const char* ext : {"bmp", "tif", "png"}) {
        inputs.push_back(dir.path(std::string("in.") + ext).string());
        save(form, inputs.back());
    }
    std::vector<Page> results;
    for (const auto& in : inputs)
        for (const char* ext : {"bmp", "tif", "png"}) {
            const fs::path out = dir.path(fs::path(in).stem().string() +
                                          fs::path(in).extension().string().substr(1) + "." + ext);
            const Outcome r = nyvorn(dir, "clean " + in + " " + out.string());
            ASSERT_EQ(r.code, 0) << r.err;
            results.push_back(load(out).at(0));
            EXPECT_EQ(results.back().xDpi, 300u);
        }
    for (const Page& p : results) EXPECT_EQ(p.pixels, results[0].pixels);
}

TEST(Clean, MultiPageTiffGivesOnePagePerPageAndResolutionKept) {
    TempDir dir;
    const fs::path in = dir.path("fax.tif"), out = dir.path("out.tif"), png = dir.path("out.png");
    {
        std::string error;
        auto sink = PageSink::create(in.string(), FileFormat::Tiff, error);
        for (uint32_t seed = 1; seed <= 3; ++seed)
            ASSERT_TRUE(sink->write(toPage(smallForm(0, seed), 204, 98), error));
        ASSERT_TRUE(sink->close(error));
    }
    Outcome r = nyvorn(dir, "clean " + in.string() + " " + out.string());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto pages = load(out);
    ASSERT_EQ(pages.size(), 3u);
    for (const Page& p : pages) EXPECT_EQ(p.xDpi * 1000 + p.yDpi, 204098u);
    EXPECT_NE(r.err.find("fax.tif page 3"), std::string::npos) << r.err;
    // A format of one page is refused before anything is written, rather than losing pages.
    r = nyvorn(dir, "clean --stages none " + out.string() + " " + png.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("holds 3 pages"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
}

// 1-bit TIFF output: group 4 or uncompressed, min-is-white or min-is-black, always the same pixels.
TEST(Clean, TiffOutputCompressionAndPolarity) {
    TempDir dir;
    const Page form = toPage(smallForm(0), 204, 98);
    save(form, dir.path("in.png"));
    for (const char* compression : {"g4", "none"})
        for (const char* photometric : {"min-is-white", "min-is-black"}) {
            const Outcome r =
                nyvorn(dir, std::string("clean -f --stages none --tiff-compression ") + compression +
                                " --tiff-photometric " + photometric + " " + dir.path("in.png").string() +
                                " " + dir.path("out.tif").string());
            ASSERT_EQ(r.code, 0) << r.err;
            TIFF* tif = TIFFOpen(dir.path("out.tif").string().c_str(), "r");
            ASSERT_TRUE(tif);
            uint16_t tagCompression = 0, tagPhotometric = 0;
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &tagCompression);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &tagPhotometric);
            TIFFClose(tif);
            EXPECT_EQ(tagCompression,
                      std::string(compression) == "g4" ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
            EXPECT_EQ(tagPhotometric, std::string(photometric) == "min-is-white" ? PHOTOMETRIC_MINISWHITE
                                                                                 : PHOTOMETRIC_MINISBLACK);
            const Page back = load(dir.path("out.tif")).at(0);
            EXPECT_EQ(back.pixels, form.pixels) << compression << " " << photometric;
            EXPECT_EQ(back.xDpi * 1000 + back.yDpi, 204098u);
        }
}

// Grey pages are binarized by default (adaptively), and the summary and the JSON say how; the old
// --threshold N still gives one global threshold.
TEST(Clean, GreyPagesAreBinarizedAndSaySo) {
    TempDir dir;
    Page grey;
    grey.allocate(64, 32, 8);
    grey.xDpi = grey.yDpi = 200;
    std::fill(grey.pixels.begin(), grey.pixels.end(), 200);
    for (int x = 0; x < 64; ++x) grey.row(16)[x] = 10;
    save(grey, dir.path("grey.png"));
    const std::string files = dir.path("grey.png").string() + " " + dir.path("out.tif").string();
    Outcome r = nyvorn(dir, "clean --stages none --json " + files);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"binarize\":{\"method\":\"adaptive\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("binarized adaptive, window"), std::string::npos) << r.err;
    for (const char* how : {"-f ", "--threshold 128 -f ", "--binarize otsu -f "}) {
        r = nyvorn(dir, "clean --stages none " + std::string(how) + files);
        ASSERT_EQ(r.code, 0) << how << r.err;
        const Page back = load(dir.path("out.tif")).at(0);
        EXPECT_EQ(back.bitsPerPixel, 1);
        EXPECT_EQ(inkPixels(back), 64u) << how;
        EXPECT_TRUE(back.ink(5, 16)) << how;
    }
    EXPECT_NE(r.err.find("binarized otsu, level"), std::string::npos) << r.err;
    r = nyvorn(dir, "clean --binarize threshold:300 " + files);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("threshold:N"), std::string::npos) << r.err;
}

// nyvorn convert: a grey page keeps its depth in another format, and is made 1-bit only when
// --binarize says so.
TEST(Convert, AnyPageFileAtItsDepthOrBinarized) {
    TempDir dir;
    Page grey;
    grey.allocate(40, 20, 8);
    grey.xDpi = grey.yDpi = 150;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) grey.row(y)[x] = uint8_t(x * 6);
    save(grey, dir.path("grey.png"));
    Outcome r = nyvorn(dir, "convert " + dir.path("grey.png").string() + " " + dir.path("grey.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    const Page same = load(dir.path("grey.tif")).at(0);
    EXPECT_EQ(same.bitsPerPixel, 8);
    EXPECT_EQ(same.pixels, grey.pixels);
    EXPECT_EQ(same.xDpi, 150u);
    r = nyvorn(dir, "convert --binarize threshold:60 " + dir.path("grey.png").string() + " " +
                        dir.path("bits.bmp").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("binarized threshold 60"), std::string::npos) << r.err;
    const Page bits = load(dir.path("bits.bmp")).at(0);
    EXPECT_EQ(bits.bitsPerPixel, 1);
    EXPECT_EQ(inkPixels(bits), 10u * 20); // levels 0 to 54
}

// --pages: the pages of the range are the whole file's cleaned pages, the records keep the file's
// page numbers, a counter starts at the first page taken, and the pages before the range are not
// decoded (the first page here is over the pixel limit). Bad ranges make no batch.
TEST(Clean, PagesTakesARangeOfEachFile) {
    TempDir dir;
    const fs::path in = dir.path("six.tif");
    {
        ny::bench::PageOptions big;
        big.width = 1600, big.height = 1200, big.specks = 50;
        std::vector<Page> pages{toPage(ny::bench::makePage(big))};
        for (uint32_t seed = 2; seed <= 6; ++seed) pages.push_back(toPage(smallForm(0.5, seed)));
        save(pages, in);
    }
    ASSERT_EQ(nyvorn(dir, "clean -q " + in.string() + " " + dir.path("whole.tif").string()).code, 0);
    const std::vector<Page> whole = load(dir.path("whole.tif"));
    const struct {
        std::string range;
        int first, last;
    } ranges[] = {{"2-4", 2, 4}, {"5-", 5, 6}, {"3", 3, 3}, {"4-99", 4, 6}};
    for (const auto& c : ranges) {
        const fs::path out = dir.path("range" + std::to_string(c.first) + ".tif");
        const Outcome r = nyvorn(dir, "clean -q --json --max-pixels 500000 --pages " + c.range + " " +
                                          in.string() + " " + out.string());
        ASSERT_EQ(r.code, 0) << c.range << ": " << r.err;
        const std::vector<Page> got = load(out);
        ASSERT_EQ(got.size(), std::size_t(c.last - c.first + 1)) << c.range;
        for (int p = c.first; p <= c.last; ++p) {
            EXPECT_EQ(got[p - c.first].pixels, whole[p - 1].pixels) << c.range << " page " << p;
            EXPECT_EQ(count(r.out, "\"page\":" + std::to_string(p) + ","), 1u) << c.range << ": " << r.out;
        }
        EXPECT_EQ(count(r.out, "\"type\":\"page\""), std::size_t(c.last - c.first + 1)) << r.out;
    }
    Outcome r;
    r = nyvorn(dir, "clean -q --json --counter-start 7 --pages 3-4 " + in.string() + " " +
                        dir.path("counted.tif").string());
    EXPECT_EQ(r.out.substr(r.out.find("\"counter\":", r.out.find("\"page\":3,")), 11), "\"counter\":7")
        << r.out;
    // One page of a multi-page file fits a format of one page; the reports take ranges too.
    r = nyvorn(dir, "clean -q --pages 6 " + in.string() + " " + dir.path("six.png").string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(load(dir.path("six.png")).at(0).pixels, whole[5].pixels);
    r = nyvorn(dir, "info --pages 2-3 " + in.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(r.out, "page "), 2u) << r.out;
    EXPECT_EQ(r.out.find("page 1 "), std::string::npos) << r.out;
    const struct {
        std::string range, says;
    } bad[] = {{"0-3", "give FIRST-LAST"}, {"4-2", "give FIRST-LAST"}, {"two", "give FIRST-LAST"},
               {"2-x", "give FIRST-LAST"}, {"-3", "give FIRST-LAST"},  {"7", "holds 6 pages"},
               {"7-9", "holds 6 pages"}};
    for (const auto& c : bad) {
        r = nyvorn(dir, "clean --pages " + c.range + " " + in.string() + " " + dir.path("bad.tif").string());
        EXPECT_EQ(r.code, 2) << c.range;
        EXPECT_NE(r.err.find("--pages " + c.range + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path("bad.tif"))) << c.range;
    }
}

// convert --copy-group4 writes what convert writes, from any 1-bit TIFF file into any output, and
// takes stored group 4 data as it is: a strip that is no group 4 data is copied, not decoded.
TEST(Convert, CopyGroup4GivesTheSameFilesWithoutDecoding) {
    TempDir dir;
    const std::vector<Page> pages{toPage(smallForm(0, 1), 200, 100), toPage(smallForm(0, 2))};
    const struct {
        const char* name;
        SinkOptions writer;
    } inputs[] = {{"g4.tif", {}}, {"black.tif", {false, true}}, {"plain.tif", {true, false}}};
    for (const auto& in : inputs) {
        std::string error;
        auto sink = PageSink::create(dir.path(in.name).string(), FileFormat::Tiff, error, in.writer);
        for (const Page& page : pages) ASSERT_TRUE(sink->write(page, error)) << error;
        ASSERT_TRUE(sink->close(error)) << error;
    }
    const std::string outputs[] = {"out.tif", "out.pdf", "--tiff-photometric min-is-black out.tif",
                                   "--tiff-compression none out.tif"};
    for (const auto& in : inputs)
        for (const std::string& output : outputs) {
            std::vector<uint8_t> written[2];
            for (int copy = 0; copy < 2; ++copy) {
                const fs::path out = dir.path(std::to_string(copy) + output.substr(output.rfind(' ') + 1));
                const std::string options = output.substr(0, output.rfind(' ') + 1);
                const Outcome r = nyvorn(dir, "convert -qf " + std::string(copy ? "--copy-group4 " : "") +
                                                  options + dir.path(in.name).string() + " " + out.string());
                ASSERT_EQ(r.code, 0) << r.err;
                written[copy] = ny::test::readAll(out);
            }
            EXPECT_TRUE(written[0] == written[1]) << in.name << " -> " << output;
        }
    const fs::path noise = dir.path("noise.tif"), copied = dir.path("copied.tif");
    std::vector<uint8_t> strip(64, 0);
    {
        TIFF* tif = TIFFOpen(noise.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32u);
        TIFFWriteRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
        TIFFClose(tif);
    }
    EXPECT_EQ(nyvorn(dir, "convert -q " + noise.string() + " " + copied.string()).code, 1);
    ASSERT_EQ(nyvorn(dir, "convert -q --copy-group4 " + noise.string() + " " + copied.string()).code, 0);
    TIFF* tif = TIFFOpen(copied.c_str(), "r");
    ASSERT_TRUE(tif);
    std::vector<uint8_t> stored(std::size_t(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, stored.data(), tmsize_t(stored.size()));
    TIFFClose(tif);
    EXPECT_EQ(stored, strip);
}

TEST(Clean, BadArgumentsGiveOneLineAndNonzeroExit) {
    TempDir dir;
    save(toPage(smallForm(0)), dir.path("in.tif"));
    const std::string in = dir.path("in.tif").string();
    const struct {
        std::string args, says;
    } cases[] = {
        {"clean --no-such-option " + in + " out.tif", "no-such-option"},
        {"clean " + dir.path("missing.tif").string() + " out.tif", "missing.tif"},
        {"clean " + in + " " + dir.path("in.tif/out.tif").string(), "in.tif"},
        {"clean " + in + " " + dir.path("out.jpg").string(), ".jpg"},
        {"clean --dry-run --detect-only " + in + " out.tif", "excludes"},
        {"clean --stages sharpen " + in + " out.tif", "sharpen"},
        {"clean " + dir.path("").string() + " " + dir.path("o").string(), "--recursive"},
    };
    for (const auto& c : cases) {
        const Outcome r = nyvorn(dir, c.args);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 3) << c.args << ": " << r.err;
    }
}

TEST(Clean, DryRunAndDetectOnlyWriteNothing) {
    TempDir dir;
    save(toPage(smallForm(1.5)), dir.path("in.tif"));
    for (const char* flag : {"--dry-run", "--detect-only"}) {
        const Outcome r = nyvorn(dir, std::string("clean ") + flag + " " + dir.path("in.tif").string() + " " +
                                          dir.path("out.tif").string());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path("out.tif"))) << flag;
    }
}

// A batch: the same bytes whatever --jobs is (stamped counters included), a corrupt file reported
// while the others are written, nothing replaced without --force.
TEST(Clean, BatchIsTheSameWithAnyJobsAndGoesOnPastAFailure) {
    TempDir dir;
    fs::create_directories(dir.path("in"));
    for (int i = 0; i < 200; ++i) {
        ny::bench::PageOptions o;
        o.width = 160, o.height = 120, o.specks = 20, o.seed = uint32_t(i + 1), o.skewDegrees = 0;
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.tif", i);
        save(toPage(ny::bench::makePage(o)), dir.path("in") / name);
    }
    ny::test::writeAll(dir.path("in") / "p100.tif", {'I', 'I', 42, 0, 1, 2}); // corrupt
    std::string stamp;
    stamp = " --counter-start 7 --stamp-size 6";
    stamp += " --codeone-data {counter} --codeone-right --codeone-bottom";
    std::vector<std::vector<uint8_t>> outputs[2];
    for (int run = 0; run < 2; ++run) {
        const fs::path out = dir.path(run ? "j8" : "j1");
        const Outcome r = nyvorn(dir, "clean -r -q --format png" + stamp +
                                          (run ? " --json --jobs 8 " : " --json --jobs 1 ") +
                                          dir.path("in").string() + " " + out.string());
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("p100.tif"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("199 pages done, 1 failed"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out / "p100.png"));
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.png", i);
            outputs[run].push_back(fs::exists(out / name) ? ny::test::readAll(out / name)
                                                          : std::vector<uint8_t>{});
        }
        for (const auto& e : fs::directory_iterator(out)) EXPECT_NE(e.path().filename().string()[0], '.');
        // Counters in input order: p150 is the 151st input (the corrupt p100 keeps its number too).
        const auto at = r.out.find("p150.tif\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.find("\"counter\":", at), 13), "\"counter\":157");
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
    const Outcome again =
        nyvorn(dir, "clean -r -q --format png " + dir.path("in").string() + " " + dir.path("j1").string());
    EXPECT_NE(again.err.find("add --force"), std::string::npos);
    EXPECT_EQ(again.code, 1);
}

// SIGINT in the middle of a batch: the run stops starting pages, says so in its exit code, and
// leaves only whole outputs (no temporary file, every output readable).
TEST(Clean, InterruptedBatchLeavesNoPartialOutput) {
    TempDir dir;
    fs::create_directories(dir.path("in"));
    const auto page = ny::bench::bmpFile1(ny::bench::makePage());
    for (int i = 0; i < 40; ++i)
        ny::test::writeAll(dir.path("in") / ("p" + std::to_string(i) + ".bmp"), page);
    // Interrupted once a first page is said to be done, when the handlers are surely in place: a
    // fixed sleep lost the race on a loaded machine under the sanitizers.
    const std::string err = dir.path("err.txt").string();
    const std::string command =
        std::string(NYVORN_EXE) + " clean -r --jobs 2 --format tif " + dir.path("in").string() + " " +
        dir.path("out").string() + " 2>" + err + " & pid=$!; n=0; until grep -q \" -> \" " + err +
        " || [ $n -gt 3000 ]; do n=$((n+1)); sleep 0.01; done; kill -INT $pid; wait $pid";
    const int status = std::system(("/bin/sh -c '" + command + "'").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::size_t whole = 0;
    for (const auto& e : fs::directory_iterator(dir.path("out"))) {
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        EXPECT_EQ(load(e.path()).size(), 1u) << e.path();
        ++whole;
    }
    EXPECT_LT(whole, 40u);
}

TEST(Clean, DebugDirHoldsWhatEachStageRemoved) {
    TempDir dir;
    save(toPage(smallForm(0)), dir.path("in.tif"));
    const Outcome r = nyvorn(dir, "clean --debug-dir " + dir.path("dbg").string() + " " +
                                      dir.path("in.tif").string() + " " + dir.path("out.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto specks = load(dir.path("dbg") / "out-specks.png");
    ASSERT_EQ(specks.size(), 1u);
    // Every pixel of the picture was ink in the input and is paper in the output.
    const Page in = load(dir.path("in.tif"))[0];
    std::size_t removed = 0, wrong = 0;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            if (specks[0].ink(x, y)) ++removed, wrong += !in.ink(x, y);
    EXPECT_GT(removed, 0u);
    EXPECT_EQ(wrong, 0u);
}

TEST(Clean, DebugPicturesOfABatchMirrorItsFolders) {
    // Many pages at work while the output folder is not made yet: each picture still goes below
    // the folder of its output's place in the batch.
    TempDir dir;
    fs::create_directories(dir.path("in/sub"));
    for (int i = 0; i < 8; ++i)
        save(toPage(smallForm(0.5, uint32_t(i + 1))), dir.path("in/sub/p" + std::to_string(i) + ".tif"));
    const Outcome r = nyvorn(dir, "clean -r -j 8 --debug-dir " + dir.path("dbg").string() + " " +
                                      dir.path("in").string() + " " + dir.path("out").string());
    ASSERT_EQ(r.code, 0) << r.err;
    std::size_t flat = 0, below = 0;
    for (const auto& e : fs::directory_iterator(dir.path("dbg"))) flat += e.is_regular_file();
    for (const auto& e : fs::directory_iterator(dir.path("dbg/sub"))) below += e.is_regular_file();
    EXPECT_EQ(flat, 0u);
    EXPECT_GE(below, 8u);
}

double measuredSkew(const Page& page) {
    Page copy = page;
    SkewParams p;
    NySkewInit32(&p, sizeof p);
    p.Operations = NY_SKEW_DETECT;
    ImageDescriptor d = copy.descriptor();
    EXPECT_EQ(NySkew32(&d, &p), 0);
    return skewDegrees(p.SkewDx, p.SkewDy, page.xDpi, page.yDpi);
}

// The standard page, cleaned: level, no ruled lines, the text away from the lines kept.
TEST(Clean, StandardFormComesOutLevelAndClean) {
    TempDir dir;
    const ny::bench::Page skewed = ny::bench::makePage();
    ny::test::writeAll(dir.path("form.bmp"), ny::bench::bmpFile1(skewed));
    const Outcome r =
        nyvorn(dir, "clean " + dir.path("form.bmp").string() + " " + dir.path("out.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("deg clockwise (confidence"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", straightened"), std::string::npos) << r.err;
    const Page out = load(dir.path("out.tif")).at(0);
    EXPECT_LT(std::fabs(measuredSkew(out)), 0.1);
    // The level page's masks: the straightened result is compared with them.
    ny::bench::PageOptions level;
    level.skewDegrees = 0;
    const ny::bench::Page flat = ny::bench::makePage(level);
    ny::test::writeAll(dir.path("flat.bmp"), ny::bench::bmpFile1(flat));
    const Outcome f =
        nyvorn(dir, "clean " + dir.path("flat.bmp").string() + " " + dir.path("flat.tif").string());
    ASSERT_EQ(f.code, 0) << f.err;
    const Page clean = load(dir.path("flat.tif")).at(0);
    auto bit = [&](const std::vector<uint8_t>& mask, int x, int y) {
        return mask[std::size_t(y) * flat.stride + x / 8] >> (7 - x % 8) & 1;
    };
    std::size_t rules = 0, rulesLeft = 0, text = 0, textKept = 0;
    for (int y = 4; y < flat.height - 4; ++y)
        for (int x = 4; x < flat.width - 4; ++x) {
            if (bit(flat.rules, x, y) && !bit(flat.textMask, x, y)) ++rules, rulesLeft += clean.ink(x, y);
            if (bit(flat.textMask, x, y) && !bit(flat.rules, x, y - 4) && !bit(flat.rules, x, y + 4) &&
                !bit(flat.rules, x - 4, y) && !bit(flat.rules, x + 4, y))
                ++text, textKept += clean.ink(x, y);
        }
    // What is left of the rules are the pieces beside the strokes that cross them, which the line
    // stage keeps and the speck filter's pinhole filling can widen: well under 2% of them.
    EXPECT_LT(double(rulesLeft), 0.02 * double(rules)) << rulesLeft << " of " << rules << " rule pixels left";
    EXPECT_GT(double(textKept), 0.95 * double(text)) << textKept << " of " << text << " text pixels kept";
}

// Angles are positive for pages turned clockwise, measured and given; corrections beyond
// --max-angle and blank pages leave the page as it was, and the summary says why.
// Runs the deskew stage alone on `page`, saved as `name`, with `options`; the page must come out
// unchanged and the summary say `why`.
void expectLeftWhole(const TempDir& dir, const Page& page, const std::string& name,
                     const std::string& options, const std::string& why) {
    save(page, dir.path(name));
    const Outcome r = nyvorn(dir, "clean -f --stages deskew " + options + dir.path(name).string() + " " +
                                      dir.path("out.tif").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(differing(load(dir.path("out.tif")).at(0), page), 0u);
}

TEST(Clean, DeskewSignAndSafety) {
    TempDir dir;
    for (double degrees : {1.5, -1.5}) {
        const Page form = toPage(smallForm(degrees));
        save(form, dir.path("in.tif"));
        Outcome r;
        for (const char* command : {"clean --json --detect-only ", "deskew --report --json --detect-only "}) {
            r = nyvorn(dir, command + dir.path("in.tif").string() + " x.tif");
            ASSERT_EQ(r.code, 0) << r.err;
            const auto at = r.out.find("\"skew_degrees\":");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_NEAR(std::stod(r.out.substr(at + 15)), degrees, 0.2) << command << r.out;
        }
        // A given angle straightens a page turned by it, and turns a level page the other way.
        r = nyvorn(dir, "clean -f --stages deskew --angle " + std::to_string(degrees) + " " +
                            dir.path("in.tif").string() + " " + dir.path("out.tif").string());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(measuredSkew(load(dir.path("out.tif")).at(0)), 0.0, 0.15) << degrees;
        save(toPage(smallForm(0)), dir.path("level.tif"));
        r = nyvorn(dir, "clean -f --stages deskew --angle " + std::to_string(degrees) + " " +
                            dir.path("level.tif").string() + " " + dir.path("out.tif").string());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(measuredSkew(load(dir.path("out.tif")).at(0)), -degrees, 0.25) << degrees;
        expectLeftWhole(dir, form, "in.tif", "--max-angle 1 ", "beyond --max-angle");
    }
    Page blank;
    blank.allocate(800, 600, 1);
    blank.xDpi = blank.yDpi = 300;
    blank.row(300)[50] = 0x80; // one dot
    expectLeftWhole(dir, blank, "blank.tif", "", "blank or sparse page");
}

// The angle a real run applies is the one --detect-only reports, measured on the page as read;
// level forms stay level; a page just beyond --max-angle and a page of noise are left whole.
TEST(Clean, DeskewDecisionsOnTheAccurateAngle) {
    TempDir dir;
    auto skewOf = [](const std::string& json) {
        const auto at = json.find("\"skew_degrees\":");
        return at == std::string::npos || json.compare(at + 15, 4, "null") == 0
                   ? std::nan("")
                   : std::stod(json.substr(at + 15));
    };
    const Page turned = toPage(smallForm(2.3, 4));
    save(turned, dir.path("turned.tif"));
    const Outcome detect =
        nyvorn(dir, "clean --json --detect-only " + dir.path("turned.tif").string() + " x.tif");
    const Outcome real = nyvorn(dir, "clean --json -f " + dir.path("turned.tif").string() + " " +
                                         dir.path("out.tif").string());
    ASSERT_EQ(detect.code, 0) << detect.err;
    ASSERT_EQ(real.code, 0) << real.err;
    EXPECT_NEAR(skewOf(detect.out), 2.3, 0.05) << detect.out;
    EXPECT_EQ(skewOf(detect.out), skewOf(real.out)) << real.out;
    EXPECT_NE(real.out.find("\"skew_confidence\":0."), std::string::npos) << real.out;

    // A fax page, its rows twice as tall as its pixels are wide: every second row of a page turned
    // by 2 degrees is the same page at 204 x 102 dpi, still turned by 2 degrees.
    ny::bench::PageOptions faxOptions;
    faxOptions.width = 1600, faxOptions.height = 1200, faxOptions.specks = 400, faxOptions.skewDegrees = 2.0;
    faxOptions.seed = 7;
    const Page square = toPage(ny::bench::makePage(faxOptions), 204, 204);
    Page fax;
    fax.allocate(square.width, square.height / 2, 1);
    fax.xDpi = 204, fax.yDpi = 102;
    for (int y = 0; y < fax.height; ++y) std::memcpy(fax.row(y), square.row(2 * y), std::size_t(fax.stride));
    save(fax, dir.path("fax.tif"));
    const Outcome f = nyvorn(dir, "clean --json --detect-only " + dir.path("fax.tif").string() + " x.tif");
    ASSERT_EQ(f.code, 0) << f.err;
    EXPECT_NEAR(skewOf(f.out), 2.0, 0.02) << f.out;

    for (uint32_t seed : {1u, 2u, 3u}) {
        save(toPage(smallForm(0, seed), 150, 150), dir.path("level.tif"));
        const Outcome r =
            nyvorn(dir, "clean --json --detect-only " + dir.path("level.tif").string() + " x.tif");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_LT(std::fabs(skewOf(r.out)), 0.02) << r.out;
        EXPECT_NE(r.out.find("\"straightened\":false"), std::string::npos) << r.out;
    }

    expectLeftWhole(dir, toPage(smallForm(5.25, 5)), "beyond.tif", "", "beyond --max-angle 5.00");

    Page noise;
    noise.allocate(800, 600, 1);
    noise.xDpi = noise.yDpi = 300;
    uint32_t state = 12345;
    for (uint8_t& byte : noise.pixels) byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    expectLeftWhole(dir, noise, "noise.tif", "", "below --min-confidence");
}

// A page file without a resolution goes through every subcommand with its defaults, and no output
// gets a resolution; only a length the user gave in inches asks for --dpi.
TEST(Clean, PagesWithoutResolution) {
    TempDir dir;
    save(toPage(smallForm(1.2, 6), 0, 0), dir.path("page.bmp"));
    const std::string in = dir.path("page.bmp").string(), out = dir.path("out.bmp").string();
    const std::vector<std::string> commands = {"clean", "deskew",  "despeckle",
                                               "lines", "convert", "stamp --text Batch"};
    for (const std::string& command : commands) {
        fs::remove(out);
        const Outcome r = nyvorn(dir, command + " " + in + " " + out);
        EXPECT_EQ(r.code, 0) << command << ": " << r.err;
        if (r.code != 0) continue;
        const std::vector<Page> pages = load(out);
        ASSERT_EQ(pages.size(), 1u) << command;
        EXPECT_EQ(pages[0].xDpi, 0u) << command;
        EXPECT_EQ(pages[0].yDpi, 0u) << command;
    }
    const Outcome r = nyvorn(dir, "clean -f --deskew-margin 50 " + in + " " + out);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("add --dpi N"), std::string::npos) << r.err;
}

} // namespace
} // namespace nyvorn::cli
