// What a session's lines and sources come to, as verdicts: who goes on after what, and what
// counts for the status at the end.
#include "session/session.h"
#include "session/standard_input.h"
#include "verdict/status.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

// Lines as given; "!text" is a line that is no text, "!!" standard input that fails.
class ScriptedInput : public LineInput {
public:
    explicit ScriptedInput(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    // An empty optional means the end of input, while the two exceptions stand for one bad line
    // and for a broken source.
    std::optional<std::string> read() override {
        if (next_ == lines_.size()) {
            return std::nullopt;
        }
        // The index moves on before anything is thrown, so a bad line is used up and the next read
        // gives the line after it.
        const std::string& line = lines_[next_++];
        // Must be tested before the single mark below, which "!!" also starts with and which would
        // turn it into a bad line.
        if (line == "!!") {
            throw InputError("Is a directory");
        }
        if (line.starts_with('!')) {
            throw LineError(line.substr(1));
        }
        return line;
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// Each line is its verdict's kind by name; "crash+" a crash after which a fresh session goes on.
Verdict verdictOf(const std::string& line, int number) {
    // An unknown name makes at() throw, so a misspelt case fails loudly and does not pass as some
    // other kind.
    static const std::map<std::string, K> kinds{
        {"held", K::Held},
        {"interrupted", K::Interrupted},
        {"quit", K::Quit},
        {"expectation", K::ExpectationFailed},
        {"plugin", K::PluginFailed},
        {"watch", K::WatchFailed},
        {"malformed", K::Malformed},
        {"module", K::UnusableModule},
        {"output", K::UnusableOutput},
        {"crash", K::Crashed},
        {"crash+", K::Crashed},
        {"hang", K::Hung},
    };
    Verdict verdict = Verdict::failure(kinds.at(line), "stdin:" + std::to_string(number), line);
    // Set for the one kind of crash that leaves a session to go on with; a plain "crash" has the
    // same kind but ends the lines.
    verdict.goesOn = line == "crash+";
    return verdict;
}

// Gathers what one run shows to the outside, so that a case can compare plain values.
struct Played {
    std::string kinds; // of the verdicts returned, by name, comma-separated
    int lines = 0;     // handed to play
    std::string told;  // what playLines told of its own
    int status = 0;
};

// Runs playLines on scripted input with a player that makes up verdicts, so that only the rules
// for going on and counting are under test. No plugin is loaded.
Played play(const std::vector<std::string>& lines, bool terminal, int stopAfter = 0) {
    ScriptedInput input(lines);
    Played played;
    // The stop callback gives a signal number, or 0 to go on. It reports SIGTERM once stopAfter
    // lines were played; with stopAfter at 0 it never does.
    const Verdicts verdicts = playLines(
        input, terminal, [&] { return stopAfter != 0 && played.lines >= stopAfter ? SIGTERM : 0; },
        [&](const std::string& line, int number) {
            // Counted before the verdict is made, so the line that ends the run is included.
            ++played.lines;
            return verdictOf(line, number);
        },
        [&](const Verdict& verdict) { played.told += verdictLine(verdict) + ";"; });
    for (const Verdict& verdict : verdicts) {
        played.kinds += (played.kinds.empty() ? "" : ",") + std::string(kindName(verdict.kind));
    }
    played.status = exitStatus(verdicts);
    return played;
}

} // namespace

// Held lines add no verdict of their own: two of them come to a single "held" at the end. An
// interrupted line neither ends the run nor counts. The number of lines played shows whether the
// rest was skipped. The worst status wins, so a failed expectation (1) followed by an unusable
// module (2) gives 2.
TEST(StandardInputLines, FromAPipeTheFirstFailureEndsThemAtATerminalThePersonTypesOn) {
    const struct {
        bool terminal;
        std::vector<std::string> lines;
        const char* kinds; // of the verdicts that count, the last saying how they ended
        int linesPlayed;
        int status;
    } cases[] = {
        {false, {"held", "held"}, "held", 2, 0},
        {false, {"held", "interrupted", "held"}, "held", 3, 0},
        {false, {"held", "expectation", "held"}, "expectation failed", 2, 1},
        {false, {"malformed", "held"}, "malformed", 1, 2},
        {false, {"module", "held"}, "unusable module", 1, 2},
        {false, {"plugin", "held"}, "plugin failed", 1, 1},
        {false, {"crash", "held"}, "crashed", 1, 3},
        {false, {"quit", "expectation"}, "quit", 1, 0},
        // At a terminal a malformed line is typed again; it does not count.
        {true, {"malformed", "held"}, "held", 2, 0},
        {true,
         {"expectation", "held", "module", "held"},
         "expectation failed,unusable module,held",
         4,
         2},
        {true, {"expectation", "quit", "held"}, "expectation failed,quit", 2, 1},
        {true, {"crash+", "held"}, "crashed,held", 2, 3},
        // No fresh session could start: nothing more can be played.
        {true, {"crash", "held"}, "crashed", 1, 3},
        {true, {"hang", "held"}, "hung", 1, 3},
        // These end it at a terminal too.
        {true, {"plugin", "held"}, "plugin failed", 1, 1},
        {true, {"watch", "held"}, "watch failed", 1, 1},
        {true, {"output", "held"}, "unusable output", 1, 2},
    };
    // The name in each message tells the two modes apart, since both have cases with the same
    // kinds.
    for (const auto& c : cases) {
        const Played played = play(c.lines, c.terminal);
        const std::string name = std::string(c.terminal ? "terminal: " : "pipe: ") + c.kinds;
        EXPECT_EQ(played.kinds, c.kinds) << name;
        EXPECT_EQ(played.lines, c.linesPlayed) << name;
        EXPECT_EQ(played.status, c.status) << name;
    }
}

// Covers faults found while reading, before a line reaches the player. playLines has to tell these
// itself, as no player saw them.
TEST(StandardInputLines, WhatIsWrongWithTheInputItselfIsToldThere) {
    // The bad line is number 2 and ends the piped input, so the third line is not played.
    const Played piped = play({"held", "!a NUL byte is not text", "held"}, false);
    EXPECT_EQ(piped.kinds, "malformed");
    EXPECT_EQ(piped.told, "stdin:2: a NUL byte is not text;");
    EXPECT_EQ(piped.status, 2);

    // At a terminal the bad line is told but left out of the verdicts, so the status of 1 comes
    // from the failed expectation alone. That failure is absent from told, because playLines tells
    // only what it found itself.
    const Played typed = play({"!a NUL byte is not text", "expectation"}, true);
    EXPECT_EQ(typed.told, "stdin:1: a NUL byte is not text;");
    EXPECT_EQ(typed.kinds, "expectation failed,held");
    EXPECT_EQ(typed.status, 1);

    // Input that cannot be read ends the lines even at a terminal, since there is nothing more to
    // wait for. The held line before it leaves no verdict.
    const Played unreadable = play({"held", "!!"}, true);
    EXPECT_EQ(unreadable.kinds, "unusable file");
    EXPECT_EQ(unreadable.told, "cannot read standard input: Is a directory;");
    EXPECT_EQ(unreadable.status, 2);
}

// The stop is seen after the second line, so the third is not played. The status is 128 plus the
// signal number, 128 + 15 = 143 for SIGTERM, and it outweighs the 1 of the failed expectation.
TEST(StandardInputLines, AStopEndsThemBetweenTwoLinesWithItsSignal) {
    const Played played = play({"expectation", "held", "held"}, true, 2);
    EXPECT_EQ(played.lines, 2);
    EXPECT_EQ(played.kinds, "expectation failed,stopped");
    EXPECT_EQ(played.status, 143);
}

namespace {

// Plays named texts as scenario files in one session with the given module, and collects in told
// the kind of each verdict as it is reported.
Verdicts playFiles(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& module, std::string& told) {
    std::vector<Source> sources;
    for (const auto& [name, text] : files) {
        sources.push_back(sourceFromText(name, text));
    }
    const HostOptions options;
    Progress progress;
    // A session made of files alone must not turn to standard input; if it does, the test fails
    // here and does not block on a read.
    const auto noInput = [](PluginHost&, ModuleWatch*) -> Verdicts {
        ADD_FAILURE() << "no standard input in this session";
        return {};
    };
    return playSession({options, module, sources}, progress, noInput,
                       [&](const Verdict& v) { told += std::string(kindName(v.kind)) + ";"; });
}

} // namespace

// The second file would add a verdict of its own if it were played. Its absence from both the list
// and told shows that it was skipped.
TEST(SessionVerdicts, AFailedFileEndsTheSessionAndTheFilesAfterItAreNotPlayed) {
    std::string told;
    const Verdicts verdicts = playFiles({{"a.scenario", "freeplay on\nexpect log \"nothing\"\n"},
                                         {"b.scenario", "expect no log\n"}},
                                        ORBFLICK_MODULE_PATH, told);
    // Stops here on a wrong count, before the element is indexed below.
    ASSERT_EQ(verdicts.size(), 3U); // the start, the file that failed, the end
    EXPECT_EQ(verdicts[1].kind, K::ExpectationFailed);
    EXPECT_EQ(verdicts[1].source, "a.scenario");
    EXPECT_EQ(verdicts[1].line, 2);
    EXPECT_EQ(told, "held;expectation failed;held;");
    EXPECT_EQ(exitStatus(verdicts), 1);
}

// The second file expects a log line that is not written, so playing it would give status 1. A
// status of 0 shows that quit ended the whole session and not just its own file.
TEST(SessionVerdicts, QuitInAFileEndsTheSessionAsItStands) {
    std::string told;
    const Verdicts verdicts =
        playFiles({{"a.scenario", "expect log \"Point your belly to the ball and Jump!\"\nquit\n"},
                   {"b.scenario", "expect log \"never\"\n"}},
                  ORBFLICK_MODULE_PATH, told);
    EXPECT_EQ(told, "held;quit;held;");
    EXPECT_EQ(exitStatus(verdicts), 0);
}

// With no module there is no session to start or end, so the one verdict is the failure itself,
// without the held verdicts that frame the other sessions.
TEST(SessionVerdicts, AModuleThatCannotBeUsedEndsItBeforeAnythingPlays) {
    std::string told;
    const Verdicts verdicts =
        playFiles({{"a.scenario", "expect no log\n"}}, "/nonexistent/module.so", told);
    ASSERT_EQ(verdicts.size(), 1U);
    EXPECT_EQ(verdicts[0].kind, K::UnusableModule);
    EXPECT_EQ(exitStatus(verdicts), 2);
}
