// Batches: which outputs the inputs give and outputs that appear only when whole (the runs
// themselves are tested through the program in subcommands_test.cpp).
#include <gtest/gtest.h>

#include <fstream>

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
        EXPECT_EQ(fs::path(temporary).extension(), ".tif");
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

} // namespace
