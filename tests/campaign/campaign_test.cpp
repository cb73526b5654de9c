// A campaign's parts that need no session: the store of failures and the JUnit report.
#include "campaign/campaign_report.h"
#include "campaign/failure_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace orbflick::host;

namespace {

namespace fs = std::filesystem;

class Store : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("orbflick-store-test-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    [[nodiscard]] std::string folder() const { return folder_.string(); }
    static std::string text(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    fs::path folder_;
};

TEST_F(Store, KeptFailuresComeBackInSeedOrderWithTheirWays) {
    EXPECT_TRUE(keptFailures(folder()).empty()) << "a store not made yet keeps nothing";
    const std::string ten = keepFailure(folder(), 10, "difference in pushes at `tick`", "tick 1\n");
    keepFailure(folder(), 9, "crash by SIGSEGV at `tick`, last host call no host call", "tick 2\n");
    // More than a few, so that the folder's own order is unlikely to be the seeds'.
    for (const std::uint64_t seed : {100U, 2U, 33U, 71U, 18U}) {
        keepFailure(folder(), seed, "w", "tick\n");
    }
    // What is not the store's is left alone: other names, a file half written, a folder.
    std::ofstream(fs::path(folder()) / "notes.txt") << "mine\n";
    std::ofstream(fs::path(folder()) / "seed-x.scenario") << "tick\n";
    std::ofstream(fs::path(folder()) / "seed-3.scenario.part") << "tick\n";
    fs::create_directories(fs::path(folder()) / "seed-4.scenario");
    // By hand: no way first, or a name keepFailure never gives a seed.
    std::ofstream(fs::path(folder()) / "seed-5.scenario") << "tick\n";
    std::ofstream(fs::path(folder()) / "seed-007.scenario") << "# fails as: w\ntick\n";

    const std::vector<KeptFailure> kept = keptFailures(folder());
    std::vector<std::uint64_t> seeds;
    for (const KeptFailure& k : kept) {
        seeds.push_back(k.seed);
    }
    EXPECT_EQ(seeds, (std::vector<std::uint64_t>{2, 9, 10, 18, 33, 71, 100}));
    ASSERT_EQ(kept.size(), 7U);
    EXPECT_EQ(kept[1].way, "crash by SIGSEGV at `tick`, last host call no host call");
    EXPECT_EQ(kept[2].file, ten);
    EXPECT_EQ(kept[2].way, "difference in pushes at `tick`");
    // The way is a comment above the replay, so the file plays as the replay does.
    EXPECT_EQ(text(ten), "# fails as: difference in pushes at `tick`\ntick 1\n");
    EXPECT_EQ(fs::path(ten).filename(), "seed-10.scenario");

    EXPECT_EQ(dropFailure(kept[2]), "");
    EXPECT_FALSE(fs::exists(ten));
    EXPECT_EQ(keptFailures(folder()).size(), 6U);
    EXPECT_TRUE(fs::exists(fs::path(folder()) / "seed-5.scenario")) << "not the store's to drop";
}

TEST_F(Store, AWayOfSeveralLinesIsKeptOnOne) {
    const std::string file = keepFailure(folder(), 1, "one\ntwo\rthree", "tick\n");
    EXPECT_EQ(text(file), "# fails as: one two three\ntick\n");
    EXPECT_EQ(keptFailures(folder()).front().way, "one two three");
}

TEST_F(Store, AStoreThatIsAFileIsRefusedInOneLineAndKeepsNothing) {
    std::ofstream(folder()) << "not a folder\n";
    EXPECT_EQ(failureFolderProblem(folder()),
              "cannot keep failures in " + folder() + ": it is not a folder");
    try {
        keepFailure(folder(), 1, "way", "tick\n");
        ADD_FAILURE() << "kept into a file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(folder()), std::string::npos) << e.what();
    }
    EXPECT_EQ(text(folder()), "not a folder\n");
    const fs::path made = fs::temp_directory_path() / "orbflick-store-test-made" / "store";
    fs::remove_all(made.parent_path());
    EXPECT_EQ(failureFolderProblem(made.string()), "");
    EXPECT_TRUE(fs::is_directory(made)) << "a folder not there yet is made before anything plays";
    fs::remove_all(made.parent_path());
    EXPECT_EQ(failureFolderProblem(folder() + "/below"),
              "cannot keep failures in " + folder() + "/below: Not a directory");
}

TEST(CampaignReport, EachSeedAndKeptFailureIsATestcaseOfItsEnd) {
    CampaignResult campaign;
    CampaignSession kept;
    kept.seed = 4;
    kept.file = "store/seed-4.scenario";
    kept.verdict = Verdict::failure(Verdict::Kind::ExpectationFailed, "store/seed-4.scenario:7",
                                    "expected no log");
    campaign.kept.push_back(kept);
    CampaignSession differs;
    differs.seed = 2;
    differs.verdict =
        Verdict::failure(Verdict::Kind::ExpectationFailed, "fuzz: seed 2", "difference at step 3");
    differs.verdict.replay = "tick 3\n";
    differs.error.text = "the session's own lines\n";
    CampaignSession crashed;
    crashed.seed = 3;
    crashed.verdict = Verdict::failure(Verdict::Kind::Crashed, "fuzz:5", "the plugin crashed");
    campaign.failures = {differs, crashed};
    campaign.records = {
        {1, 0, 0, false, {}}, {2, 0, 0, false, 0}, {3, 0, 0, false, 1}, {5, 1234, 0, true, {}}};

    const JunitReport report = campaignReport(campaign, "2026-12-18T00:00:00Z");
    ASSERT_EQ(report.cases.size(), 5U);
    using R = JunitCase::Result;
    const struct {
        std::string name;
        R result;
        std::string message;
    } expected[] = {
        {"store/seed-4.scenario", R::Failure, "store/seed-4.scenario:7: expected no log"},
        {"seed 1", R::Passed, ""},
        {"seed 2", R::Failure, "fuzz: seed 2: difference at step 3"},
        {"seed 3", R::Error, "fuzz:5: the plugin crashed"},
        {"seed 5", R::Skipped,
         "cut short at the time limit after 1234 ticks, no difference so far"},
    };
    for (std::size_t i = 0; i < report.cases.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(report.cases[i].name, expected[i].name);
        EXPECT_EQ(report.cases[i].result, expected[i].result);
        EXPECT_EQ(report.cases[i].message, expected[i].message);
    }
    EXPECT_EQ(report.cases[2].detail, "tick 3\n");
    EXPECT_EQ(report.cases[2].err, "the session's own lines\n");
    EXPECT_EQ(report.cases[0].file, "store/seed-4.scenario");
    EXPECT_EQ(report.cases[1].className, "fuzz");
}

} // namespace
