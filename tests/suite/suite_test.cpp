// A suite's parts that need no session: the files of the words given, the record of what
// failed, and the lines a person and a CI system read.
#include "suite/failed_record.h"
#include "suite/suite_files.h"
#include "suite/suite_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

namespace fs = std::filesystem;

// A folder of its own, the current one while it lives.
class InFolder : public testing::Test {
protected:
    void SetUp() override {
        before_ = fs::current_path();
        // The test's name keeps the folders apart. The fixture's name is not part of it, so two
        // tests of one name in different fixtures would share a folder.
        folder_ = fs::temp_directory_path() /
                  ("orbflick-suite-test-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override {
        // Leaves the folder before removing it, so the process is not left with a current folder
        // that no longer exists.
        fs::current_path(before_);
        fs::remove_all(folder_);
    }
    static void touch(const fs::path& path) {
        // Expects a path with a folder part, as the callers here all give.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "tick\n";
    }

private:
    fs::path before_;
    fs::path folder_;
};

using SuiteFilesTest = InFolder;

TEST_F(SuiteFilesTest, AFolderIsItsScenariosBelowInNameOrderButForDotFolders) {
    // The extension must be the last one, which rules out notes.txt and c.scenario.bak. Folders
    // that begin with a dot are passed over, but a file that does, such as .dotfile.scenario, is
    // still taken.
    for (const char* file :
         {"t/b.scenario", "t/a/z.scenario", "t/a.scenario", "t/.git/x.scenario",
          "t/sub/.cache/y.scenario", "t/notes.txt", "t/c.scenario.bak", "t/.dotfile.scenario"}) {
        touch(file);
    }
    // A file named outright is kept even though it does not exist, and is not a problem at this
    // stage. The last word, "t/", names the first folder again and must add nothing.
    const SuiteFiles found = suiteFiles({"t", "t/b.scenario", "missing.scenario", "t/"});
    EXPECT_EQ(found.problems, std::vector<std::string>{});
    // Name by name at each level, a folder before a file whose name its own begins; a file
    // given twice, or again with the folder, is played once.
    EXPECT_EQ(found.files,
              (std::vector<std::string>{"t/.dotfile.scenario", "t/a/z.scenario", "t/a.scenario",
                                        "t/b.scenario", "missing.scenario"}));
}

TEST_F(SuiteFilesTest, AFolderWithNoScenarioIsAProblem) {
    // There is a scenario here, but below a dot folder, so the folder counts as having none.
    touch("empty/.hidden/a.scenario");
    touch("empty/readme.txt");
    const SuiteFiles found = suiteFiles({"empty"});
    EXPECT_EQ(found.files, std::vector<std::string>{});
    EXPECT_EQ(found.problems, std::vector<std::string>{"no *.scenario file in the folder empty"});
}

using FailedRecord = InFolder;

TEST_F(FailedRecord, EachSuiteKeepsItsOwnFilesWhateverTheirNames) {
    EXPECT_FALSE(lastFailed("run a"));
    // Names that could break a record made of lines: a newline, a percent sign, control bytes, and
    // a name that contains the suite's own. They must come back byte for byte.
    const std::vector<std::string> odd{"t/x.scenario", "t/100%.scenario", "t/new\nline.scenario",
                                       "t/run a", "t/\x7f\x01.scenario"};
    EXPECT_EQ(recordFailed("run a", odd), "");
    EXPECT_EQ(recordFailed("run\nb %", {}), "");
    EXPECT_EQ(lastFailed("run a"), odd);
    // A suite recorded with no failures gives an empty list, while one that was not recorded gives
    // no value at all. Callers can tell the two apart.
    EXPECT_EQ(lastFailed("run\nb %"), std::vector<std::string>{});
    EXPECT_FALSE(lastFailed("run c"));
    // A run recorded again replaces its own record only.
    EXPECT_EQ(recordFailed("run a", {"t/y.scenario"}), "");
    EXPECT_EQ(lastFailed("run a"), std::vector<std::string>{"t/y.scenario"});
    EXPECT_EQ(lastFailed("run\nb %"), std::vector<std::string>{});
}

TEST_F(FailedRecord, ARecordThatIsNotOneIsNone) {
    ASSERT_EQ(recordFailed("run a", {"t/x.scenario"}), "");
    // A percent sign without two hex digits after it, a line of an unknown sort, and a file line
    // before any run line. One such line makes the whole record count as none.
    for (const char* text : {"run a\nfile t/x%zz\n", "run a\nsomething else\n", "file t/x\n"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // lastFailed reads it.
        std::ofstream(failedRecordPath(), std::ios::trunc) << text;
        EXPECT_FALSE(lastFailed("run a")) << text;
    }
    // Nothing of it is kept, and the next run writes a good one.
    EXPECT_EQ(recordFailed("run a", {"t/z.scenario"}), "");
    EXPECT_EQ(lastFailed("run a"), std::vector<std::string>{"t/z.scenario"});
}

TEST_F(FailedRecord, ARecordThatCannotBeWrittenIsSaidSoAndLeavesNothing) {
    // A regular file of that name keeps the folder from being made, whatever rights the user
    // running the tests has.
    std::ofstream(".orbflick-host") << "a file where the folder goes";
    const std::string problem = recordFailed("run a", {"t/x.scenario"});
    // Compares the beginning alone; the rest is printed if the test fails.
    EXPECT_EQ(problem.rfind("cannot record the files that failed in .orbflick-host", 0), 0U)
        << problem;
    // The file in the way is left as it was, not replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(".orbflick-host"));
}

// The file's name is fixed and does not follow `where`. A case about another file sets it
// afterwards, as the one with the comma does.
FileResult failedAt(FileEnd end, Verdict::Kind kind, std::string where, std::string message) {
    FileResult file;
    file.file = "t/x.scenario";
    file.end = end;
    file.verdict = Verdict::failure(kind, std::move(where), std::move(message));
    return file;
}

TEST(SuiteLines, AnAnnotationIsEscapedAsGithubReadsIt) {
    struct Case {
        FileResult file;
        std::string annotation;
    };
    // The path holds a comma and a colon of its own, so the line number must be taken from after
    // the last colon. Within the file property both are escaped, as %2C and %3A, while in the
    // message the colon of "next: line" stays and the percent sign, carriage return and newline
    // are escaped.
    FileResult comma = failedAt(FileEnd::Failed, Verdict::Kind::ExpectationFailed,
                                "t/a,b:c.scenario:3", "50% off\r\nnext: line");
    comma.file = "t/a,b:c.scenario";
    const Case cases[] = {
        {failedAt(FileEnd::Failed, Verdict::Kind::ExpectationFailed, "t/x.scenario:12",
                  "expected log \"a\""),
         "::error file=t/x.scenario,line=12::FAIL: expected log \"a\""},
        {comma, "::error file=t/a%2Cb%3Ac.scenario,line=3::FAIL: 50%25 off%0D%0Anext: line"},
        // Without a line, the place stays in the message.
        {failedAt(FileEnd::Failed, Verdict::Kind::PluginFailed, "onUnload", "threw"),
         "::error file=t/x.scenario::FAIL: t/x.scenario: onUnload: threw"},
        {failedAt(FileEnd::Crashed, Verdict::Kind::Crashed, "t/x.scenario:2", "the plugin crashed"),
         "::error file=t/x.scenario,line=2::CRASH: the plugin crashed"},
        {failedAt(FileEnd::Passed, Verdict::Kind::Held, "", ""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(githubAnnotation(c.file), c.annotation);
    }
}

TEST(SuiteLines, TheSummaryCountsEveryFileThatDidNotPassAndNamesTheKinds) {
    const auto suiteOf = [](std::vector<FileEnd> ends, Verdict::Kind crash) {
        SuiteResult suite;
        for (const FileEnd end : ends) {
            FileResult file;
            file.end = end;
            // Failed and error files keep the kind Held, since the summary counts them by their
            // end. The kind matters for crashed files, where it decides between "crashed" and
            // "hung".
            file.verdict.kind = end == FileEnd::Crashed ? crash : Verdict::Kind::Held;
            suite.files.push_back(file);
        }
        suite.seconds = 1.234;
        return suite;
    };
    using E = FileEnd;
    EXPECT_EQ(summaryLine(suiteOf({E::Passed, E::Passed}, Verdict::Kind::Crashed)),
              "2 passed, 0 failed in 1.23 s");
    // One failed, two errors and one crash make the 4. The plain failure has no word of its own in
    // the brackets.
    EXPECT_EQ(summaryLine(suiteOf({E::Passed, E::Failed, E::Error, E::Error, E::Crashed},
                                  Verdict::Kind::Crashed)),
              "1 passed, 4 failed (2 errors, 1 crashed) in 1.23 s");
    EXPECT_EQ(summaryLine(suiteOf({E::Crashed}, Verdict::Kind::Hung)),
              "0 passed, 1 failed (1 hung) in 1.23 s");
    SuiteResult stopped = suiteOf({E::Passed}, Verdict::Kind::Crashed);
    stopped.signal = 2;
    // Counted apart from the list: the one file in it passed, and another was not finished.
    stopped.notPlayed = 1;
    EXPECT_EQ(summaryLine(stopped),
              "1 passed, 0 failed in 1.23 s; stopped by SIGINT: 1 file not played to its end");
}

} // namespace
