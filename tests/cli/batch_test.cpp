// Batches: which outputs the inputs give, every page done once whatever the thread count, failures
// reported while the others go on, nothing overwritten without --force, no partial outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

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
    EXPECT_FALSE(planJobs({dir.path("missing.bmp").string()}, "x.bmp", false, "", jobs, error));
    EXPECT_NE(error.find("no such file"), std::string::npos);
}

TEST(Batch, EveryJobOnceFailuresReportedOthersGoOn) {
    ny::test::TempDir dir;
    std::vector<Job> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back(
            {"in" + std::to_string(i), dir.path("out" + std::to_string(i)).string(), std::size_t(i)});
    for (int threads : {1, 8}) {
        std::mutex lock;
        std::vector<std::size_t> seen;
        BatchOptions options;
        options.jobs = threads;
        options.quiet = true;
        const BatchResult r =
            runBatch(jobs, options, [&](const Job& job, std::string& summary, std::string& error) {
                std::lock_guard g(lock);
                seen.push_back(job.index);
                if (job.index == 17) return error = "corrupt", false;
                return summary = job.input, true;
            });
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen.size(), 200u);
        for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
        EXPECT_EQ(r.done, 199u);
        EXPECT_EQ(r.failed, 1u);
        EXPECT_FALSE(r.interrupted);
    }
}

TEST(Batch, ExistingOutputsAreKeptUnlessForced) {
    ny::test::TempDir dir;
    touch(dir.path("exists.bmp"));
    const std::vector<Job> jobs = {{"a", dir.path("exists.bmp").string(), 0}};
    int runs = 0;
    auto work = [&](const Job&, std::string&, std::string&) { return ++runs, true; };
    BatchOptions options;
    options.quiet = true;
    EXPECT_EQ(runBatch(jobs, options, work).skipped, 1u);
    EXPECT_EQ(runs, 0);
    options.force = true;
    EXPECT_EQ(runBatch(jobs, options, work).done, 1u);
    EXPECT_EQ(runs, 1);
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

TEST(Batch, InterruptStopsStartingPages) {
    std::vector<Job> jobs(50);
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i] = {"in", "/nonexistent/out" + std::to_string(i), i};
    BatchOptions options;
    options.jobs = 1;
    options.quiet = true;
    int runs = 0;
    const BatchResult r = runBatch(jobs, options, [&](const Job&, std::string&, std::string&) {
        if (++runs == 5) interruptRequested().store(true);
        return true;
    });
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(runs, 5);
}

} // namespace
