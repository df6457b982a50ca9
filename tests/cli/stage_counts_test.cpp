// What the clean pipeline's stages report: the pixels each stage removed and added, counted as the
// stage goes, agree with a comparison of the page before and after it (the debug pictures' path).
#include <gtest/gtest.h>

#include "bench/page_generator.h"
#include "cli/pipeline.h"
#include "tests/cli/tool.h"

namespace nyvorn::cli {
namespace {

TEST(StageCounts, AgreeWithThePageComparedBeforeAndAfter) {
    const Page standard = test::toPage(ny::bench::makePage());
    for (const char* mode : {"components", "components-fill", "1", "2"}) {
        SCOPED_TRACE(mode);
        CleanSettings settings;
        settings.speck.mode = mode;
        settings.speck.top = settings.speck.left = 40; // the borders stage too
        settings.speck.units = "px";
        Page counted = standard, compared = standard;
        PageReport byCount, byComparison;
        std::string error;
        ASSERT_TRUE(cleanPage(counted, settings, 1, false, byCount, error)) << error;
        ASSERT_TRUE(cleanPage(compared, settings, 1, true, byComparison, error)) << error;
        EXPECT_EQ(counted.pixels, compared.pixels);
        ASSERT_EQ(byCount.stages.size(), byComparison.stages.size());
        uint64_t removed = 0;
        for (std::size_t i = 0; i < byCount.stages.size(); ++i) {
            const StageReport &a = byCount.stages[i], &b = byComparison.stages[i];
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.removed, b.removed) << a.name;
            EXPECT_EQ(a.added, b.added) << a.name;
            removed += a.removed;
        }
        EXPECT_GT(removed, 0u); // the standard page has specks and rules to lose
    }
}

} // namespace
} // namespace nyvorn::cli
