// What the tool takes as input and how a run ends, through the program itself: a FIFO or a device
// never holds a batch up, a second interrupt ends the tool at once, a batch killed with SIGKILL
// leaves temporary files that the next run neither reads nor keeps, and what libtiff says about a
// page it read whole goes with the page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "tests/cli/tool.h"

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;
using namespace nyvorn::cli::test;
using ny::test::TempDir;

int shell(const std::string& command) {
    const int status = std::system(("/bin/sh -c '" + command + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

std::vector<std::string> temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".nyvorn-", 0) == 0) names.push_back(e.path().filename());
    return names;
}

// A FIFO with no writer and a character device: each refused at once as no regular file, the
// other inputs of the batch done. (The old reader waited on the FIFO for ever, deaf to SIGINT.)
TEST(Inputs, FifoAndDeviceAreRefusedWithoutWaiting) {
    TempDir dir;
    save(toPage(smallForm(0)), dir.path("good.bmp"));
    ASSERT_EQ(mkfifo(dir.path("fifo.bmp").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = nyvorn(dir,
                             "convert " + dir.path("fifo.bmp").string() + " /dev/zero " +
                                 dir.path("good.bmp").string() + " " + dir.path("out").string(),
                             "timeout -s KILL 20 ");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(count(r.err, "not a regular file"), 2u) << r.err;
    EXPECT_TRUE(fs::exists(dir.path("out/good.bmp")));
}

// The first SIGINT lets the work in hand finish and reports the run (exit 1); a second one ends the
// tool by the signal at once. The interrupts come while the tool is held in a write of its first
// JSON record, to a pipe that is full until the test reads it, so that no timing decides what is
// in hand when they come.
TEST(Inputs, SecondInterruptEndsTheToolAtOnce) {
    TempDir dir;
    for (const char* name : {"a.bmp", "b.bmp"}) save(toPage(smallForm(0)), dir.path(name));
    ASSERT_EQ(mkfifo(dir.path("records").c_str(), 0600), 0);
    const std::string err = dir.path("err.txt").string(), records = dir.path("records").string();
    // The pipe is opened both ways (so neither end waits for the other) and filled to its capacity;
    // once a.bmp is written, the tool is at the write of its record.
    const auto run = [&](const std::string& out) {
        const std::string written = dir.path(out + "/a.bmp").string();
        return "exec 3<>" + records + "; head -c 65536 /dev/zero >&3; " + std::string(NYVORN_EXE) +
               " clean --json --jobs 1 " + dir.path("a.bmp").string() + " " + dir.path("b.bmp").string() + " " +
               dir.path(out).string() + " >" + records + " 2>" + err + " & pid=$!; n=0; until [ -e " + written +
               " ] || [ $n -gt 3000 ]; do n=$((n+1)); sleep 0.01; done; ";
    };
    EXPECT_EQ(shell(run("once") + "kill -INT $pid; sleep 0.2; head -c 65536 <&3 >/dev/null; wait $pid"), 1)
        << slurp(err);
    EXPECT_FALSE(fs::exists(dir.path("once/b.bmp")));
    // The second interrupt is sent again until the tool is gone: two that come close together may be
    // delivered as one (ThreadSanitizer holds signals back), and the tool must still end by a later one.
    EXPECT_EQ(shell(run("twice") +
                    "kill -INT $pid; sleep 0.01; while kill -INT $pid 2>/dev/null; do sleep 0.05; done; "
                    "wait $pid"),
              128 + SIGINT)
        << slurp(err);
    EXPECT_FALSE(fs::exists(dir.path("twice/b.bmp")));
}

// A batch that joins its pages into one file, killed with SIGKILL while the file is written: its
// temporary file stays. A recursive run over that folder does not take it for a page, and the next
// run that writes into the folder removes it and writes the whole file.
TEST(Inputs, BatchKilledAndRunAgain) {
    TempDir dir;
    fs::create_directories(dir.path("in"));
    fs::create_directories(dir.path("out"));
    for (int i = 0; i < 12; ++i)
        save(toPage(ny::bench::makePage()), dir.path("in/p" + std::to_string(10 + i) + ".bmp"));
    save(toPage(smallForm(0)), dir.path("out/kept.bmp"));
    const std::string batch = std::string(NYVORN_EXE) + " clean -q --jobs 1 " + dir.path("in").string() +
                              "/p*.bmp " + dir.path("out/all.tif").string();
    // Killed once its temporary file appears (at the first page written).
    EXPECT_EQ(
        shell(batch + " 2>/dev/null & pid=$!; n=0; until ls -a " + dir.path("out").string() +
              " | grep -q nyvorn || [ $n -gt 2000 ]; do n=$((n+1)); sleep 0.005; done; kill -KILL $pid; "
              "wait $pid; exit 0"),
        0);
    ASSERT_EQ(temporaries(dir.path("out")).size(), 1u) << "the run ended before it could be killed";
    EXPECT_FALSE(fs::exists(dir.path("out/all.tif")));

    Outcome r = nyvorn(dir, "convert -r " + dir.path("out").string() + " " + dir.path("again").string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("again")), fs::directory_iterator()), 1) << r.err;

    r = nyvorn(dir,
               "clean -q --jobs 2 " + dir.path("in").string() + "/p*.bmp " + dir.path("out/all.tif").string(),
               "");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(temporaries(dir.path("out")).empty());
    EXPECT_EQ(countPages(dir.path("out/all.tif").string()), 12);
}

// A TIFF page with a tag libtiff does not know is read whole, and what libtiff said about it is in
// the page's line and its JSON record.
TEST(Inputs, LibtiffWarningsGoWithThePage) {
    TempDir dir;
    const fs::path tif = dir.path("page.tif");
    save(toPage(smallForm(0)), tif);
    std::vector<uint8_t> bytes = ny::test::readAll(tif);
    // The directory's last entry (ResolutionUnit, 296) becomes tag 40000, which keeps the order.
    const uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    const int entries = bytes[ifd] | bytes[ifd + 1] << 8;
    uint8_t* last = &bytes[ifd + 2 + 12 * (entries - 1)];
    ASSERT_EQ(last[0] | last[1] << 8, 296);
    last[0] = 40000 & 0xFF, last[1] = 40000 >> 8;
    ny::test::writeAll(tif, bytes);
    const Outcome r = nyvorn(dir, "convert --json " + tif.string() + " " + dir.path("out.bmp").string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Unknown field with tag 40000"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"warnings\":[\"TIFFReadDirectory: Unknown field with tag 40000"),
              std::string::npos)
        << r.out;
}

} // namespace
} // namespace nyvorn::cli
