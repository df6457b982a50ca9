// Batches: which outputs the inputs give and outputs that appear only when whole (the runs
// themselves are tested through the program in subcommands_test.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/page_files.h"

#include "cli/batch.h"
#include "tests/support/files.h"

using namespace nyvorn::cli;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(Batch, PlanMirrorsInputNames) {
    ny::test::TempDir dir;
    touch(dir.path("in/a.bmp"));
    touch(dir.path("in/sub/b.tif"));
    touch(dir.path("in/sub/notes.txt"));
    touch(dir.path("c.png"));
    std::vector<Job> jobs;
    std::string error;
    ASSERT_TRUE(planJobs({dir.path("in").string(), dir.path("c.png").string()}, dir.path("out").string(),
                         true, ".tif", jobs, error))
        << error;
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].output, (dir.path("out") / "a.tif").string());
    EXPECT_EQ(jobs[1].output, (dir.path("out") / "sub" / "b.tif").string());
    EXPECT_EQ(jobs[2].output, (dir.path("out") / "c.tif").string());
    EXPECT_EQ(jobs[2].index, 2u);

    ASSERT_TRUE(planJobs({dir.path("c.png").string()}, dir.path("one.png").string(), false, "", jobs, error));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].output, dir.path("one.png").string());

    // Without --format the names stay, but a photo's name becomes a TIFF page's.
    touch(dir.path("in/photo.JPG"));
    touch(dir.path("in/scan.pgm"));
    ASSERT_TRUE(planJobs({dir.path("in").string()}, dir.path("out").string(), true, "", jobs, error))
        << error;
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0].output, (dir.path("out") / "a.bmp").string());
    EXPECT_EQ(jobs[1].output, (dir.path("out") / "photo.tif").string());
    EXPECT_EQ(jobs[2].output, (dir.path("out") / "scan.tif").string());

    EXPECT_FALSE(planJobs({dir.path("in").string()}, dir.path("out").string(), false, "", jobs, error));
    EXPECT_NE(error.find("--recursive"), std::string::npos);
    // A missing input is a job that fails when read, so that the rest of a batch goes on.
    ASSERT_TRUE(planJobs({dir.path("missing.bmp").string(), dir.path("c.png").string()},
                         dir.path("out").string(), false, "", jobs, error));
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].output, (dir.path("out") / "missing.bmp").string());
}

TEST(Batch, PendingFilesAppearOnlyWhenCommitted) {
    ny::test::TempDir dir;
    const std::string target = dir.path("page.tif").string();
    std::string temporary;
    {
        PendingFile file(target);
        temporary = file.path();
        // Never a page file's name, whatever the output's, and as short for a long name.
        EXPECT_FALSE(isPageFileName(temporary));
        EXPECT_TRUE(isTemporaryName(temporary));
        EXPECT_EQ(PendingFile(dir.path(std::string(240, 'n') + ".tif").string()).path().size(),
                  PendingFile(dir.path("n.tif").string()).path().size());
        std::ofstream(temporary) << "half a page";
    } // abandoned: an interrupted page
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(target));
    {
        PendingFile file(target);
        std::ofstream(file.path()) << "whole page";
        std::string error;
        ASSERT_TRUE(file.commit(error)) << error;
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("")), fs::directory_iterator()), 1);
}

// Temporary files that a killed run left: the next run that writes into their folder removes
// those whose process has ended, keeps a live process's and those of other machines (a folder
// that a cluster shares), and a recursive plan never takes one for a page (the older names kept
// the page's extension), nor a page in a folder of such a name (a cluster's pieces of outputs).
TEST(Batch, TemporariesOfEndedRunsAreRemovedAndNeverRead) {
    ny::test::TempDir dir;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string gone = ".nyvorn-" + std::to_string(ended);
    touch(dir.path("out/" + gone + "-3-" + host + ".partial"));
    touch(dir.path("out/" + gone + "-5-another-machine.partial"));
    touch(dir.path("out/" + gone + "-4-page.tif"));
    touch(dir.path("out/.nyvorn-1-0-page.tif")); // process 1 lives as long as the system
    touch(dir.path("out/page.bmp"));
    touch(dir.path("out/" + gone + "-6-" + host + ".partial/page.tif"));
    std::vector<Job> jobs;
    std::string error;
    ASSERT_TRUE(planJobs({dir.path("out").string()}, dir.path("again").string(), true, "", jobs, error));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(fs::path(jobs[0].input).filename(), "page.bmp");

    PendingFile file(dir.path("out/new.tif").string());
    EXPECT_FALSE(fs::exists(dir.path("out/" + gone + "-3-" + host + ".partial")));
    EXPECT_TRUE(fs::exists(dir.path("out/" + gone + "-5-another-machine.partial")));
    EXPECT_FALSE(fs::exists(dir.path("out/" + gone + "-4-page.tif")));
    EXPECT_TRUE(fs::exists(dir.path("out/.nyvorn-1-0-page.tif")));
}

} // namespace
