// What the supervisor keeps of the lines it gave a child, and the replay made of it when the
// child dies during the next one.
#include "supervise/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

// The replay's statements, without its two comment lines.
std::string replayed(const CrashReading& reading) {
    // The inner find stops at the end of the first line and the outer one, starting a character
    // later, at the end of the second, so the text from one past that is the third line onwards.
    const std::string text = replayText({"-"}, reading.scene, reading.played);
    return text.substr(text.find('\n', text.find('\n') + 1) + 1);
}

} // namespace

TEST(Journal, ARunOfTicksInterruptedStandsWithTheTicksThatRanAndAFailedLineAsAComment) {
    // The page counts sources from one: its source 2 below is the standard input, and the file
    // before it has been played to its end, so its "freeplay on" opens the replay though it was
    // never given as a line.
    const std::vector<Source> sources{sourceFromText("a.scenario", "freeplay on\n"),
                                      Source{{}, true, "-", {}}};
    Journal journal(sources, std::nullopt);
    journal.start(0);
    const struct {
        const char* line;
        K answer;
        std::int64_t ran;
    } lines[] = {
        {"tick 10", K::Interrupted, 3},
        {"expect log \"x\"", K::ExpectationFailed, 0},
        {"bogus line", K::Malformed, 0},
        {"tick 7", K::Interrupted, 0},   // none ran: not played again
        {"tick 5", K::Interrupted, 900}, // more than it has: all of it
        {"car at 1 2 3", K::Held, 0},
    };
    int number = 0;
    for (const auto& l : lines) {
        journal.given(l.line, ++number);
        journal.answered(l.answer, l.ran);
    }
    // No answered() follows, so this line is still open when the journal is read.
    journal.given("tick 99", ++number); // the child dies during it

    Progress page;
    page.step.set(Progress::Step::Playing);
    page.source.set(2);
    page.statement.set(number);
    page.tick.set(4);
    page.ticks.set(99);
    const CrashReading reading = journal.read(page, "the plugin crashed (SIGSEGV)");
    EXPECT_EQ(crashLine(reading.scene), "stdin:7: the plugin crashed (SIGSEGV) during \"tick 99\" "
                                        "(tick 4 of 99); it had made no host call");
    // An interrupted tick is replayed with what ran of it: 10 becomes 3, 900 is held to the 5
    // asked for, and 0 leaves no statement. The fatal line ends with the tick it died in, so 99
    // becomes 4.
    EXPECT_EQ(replayed(reading), "freeplay on\n"
                                 "tick 3\n"
                                 "# failed on the way: expect log \"x\"\n"
                                 "# failed on the way: bogus line\n"
                                 "tick 5\n"
                                 "car at 1 2 3\n"
                                 "tick 4\n");
}

TEST(Journal, ALineNotTakenIsTheNextChildsWhichStartsWithNothingTyped) {
    const std::vector<Source> sources{Source{{}, true, "-", {}}};
    Journal journal(sources, std::nullopt);
    journal.start(0);
    journal.given("car at 1 2 3", 1);
    journal.answered(K::Held, 0);
    // The child died while the line was read: not during it.
    journal.given("tick 2", 2);
    journal.notTaken();
    Progress page;
    page.step.set(Progress::Step::Playing);
    page.source.set(1);
    page.statement.set(1);
    const CrashReading between = journal.read(page, "the plugin crashed (SIGSEGV)");
    EXPECT_EQ(crashLine(between.scene),
              "the plugin crashed (SIGSEGV) between statements; it had made no host call");
    EXPECT_EQ(replayed(between), "car at 1 2 3\n");

    // A second start drops "car at 1 2 3" from the replay, as the new child never played it. The
    // line not taken is given again under its old number, 2.
    journal.start(0);
    journal.given("tick 2", 2);
    page.statement.set(2);
    EXPECT_EQ(replayed(journal.read(page, "the plugin crashed (SIGSEGV)")), "tick 2\n");
}

TEST(Journal, ARandomSessionIsDrawnAgainFromItsSeed) {
    const std::vector<Source> none;
    // No line is ever given to this journal, so the statements it reads back must come from the
    // random session itself. With the page at statement 3, the first two count as played and the
    // third is the one it died in.
    Journal journal(none, Journal::RandomSession{1, 100});
    journal.start(0);
    Progress page;
    page.step.set(Progress::Step::Playing);
    page.source.set(1);
    page.statement.set(3);
    const CrashReading reading = journal.read(page, "the plugin crashed (SIGSEGV)");
    // The next line dereferences the statement, so the test has to stop here if there is none.
    ASSERT_TRUE(reading.scene.statement);
    EXPECT_EQ(reading.scene.statement->where, "fuzz:3");
    EXPECT_EQ(reading.played.size(), 2U); // the two steps before it
}
