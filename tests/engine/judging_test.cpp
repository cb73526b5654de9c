// How the host judges: expectations on a world in a known state, and the random sessions'
// comparison, which must agree with them.
#include "engine/plugin_host.h"
#include "language/scenario.h"
#include "random/comparison.h"
#include "random/random_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

using namespace orbflick::host;

namespace {

float nextUp(float value) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) + 1);
}

const float nan = std::numeric_limits<float>::quiet_NaN();
// Another NaN, with a payload and the sign bit: still matches any NaN.
const float otherNan = std::bit_cast<float>(std::uint32_t{0xFFC00123});

struct VelocityCase {
    const char* name;
    Vector actual;
    Vector expected;
    bool same;
};

const VelocityCase velocityCases[] = {
    {"equal", {610, 820, 30}, {610, 820, 30}, true},
    {"x a last place off", {610, 820, 30}, {nextUp(610), 820, 30}, false},
    {"y a last place off", {610, 820, 30}, {610, nextUp(820), 30}, false},
    {"z a last place off", {610, 820, 30}, {610, 820, nextUp(30)}, false},
    {"-0 is not 0", {0, 0, 0}, {0, -0.0F, 0}, false},
    {"NaN matches NaN", {nan, 1, 1}, {nan, 1, 1}, true},
    {"NaN matches any NaN", {1, otherNan, 1}, {1, nan, 1}, true},
    {"NaN is not a number", {1, 1, nan}, {1, 1, 0}, false},
    {"a number is not NaN", {1, 1, 0}, {1, 1, nan}, false},
    {"infinity matches itself",
     {1, 1, std::numeric_limits<float>::infinity()},
     {1, 1, std::numeric_limits<float>::infinity()},
     true},
};

Statement expectVelocity(const Vector& v) {
    Statement s;
    s.kind = Statement::Kind::ExpectBallVelocity;
    s.where = "t:1";
    s.vector = v;
    return s;
}

TEST(Expectations, BallVelocityIsJudgedToTheBitWithAnyNaNMatching) {
    for (const VelocityCase& c : velocityCases) {
        std::ostringstream out;
        PluginHost host(out, false);
        host.world().scene.ball = standin::Ball{{}, c.actual};
        const Verdict verdict = host.run(expectVelocity(c.expected));
        EXPECT_EQ(verdict.kind, c.same ? Verdict::Kind::Held : Verdict::Kind::ExpectationFailed)
            << c.name << ": " << verdict.message;
        EXPECT_EQ(verdict.message.empty(), c.same) << c.name << ": " << verdict.message;
    }
}

TEST(Expectations, TheReplaysWordsReadBackAsTheSameBits) {
    // The random sessions print their expectations with formatNumber: what they print must
    // read back to a value the expectation judges equal.
    for (const VelocityCase& c : velocityCases) {
        for (const float value : {c.expected.x, c.expected.y, c.expected.z}) {
            const std::optional<Statement> s =
                parseStatement("expect ball velocity " + formatNumber(value) + " 0 0", "t:1");
            ASSERT_TRUE(s) << c.name;
            const bool same =
                std::bit_cast<std::uint32_t>(s->vector.x) == std::bit_cast<std::uint32_t>(value) ||
                (std::isnan(value) && std::isnan(s->vector.x));
            EXPECT_TRUE(same) << c.name << ": " << formatNumber(value);
        }
    }
}

TEST(Expectations, ConsoleLinesAreCheckedInOrderAndNoneMayWaitUnseen) {
    std::ostringstream out;
    PluginHost host(out, false);
    // The kind, then the line it is reported with.
    const auto run = [&](const std::string& line) {
        const Verdict verdict = host.run(*parseStatement(line, "t:1"));
        return std::string(kindName(verdict.kind)) + ": " + verdictLine(verdict);
    };
    EXPECT_EQ(run("expect no log"), "held: ");
    EXPECT_EQ(run("expect log \"one\""),
              "expectation failed: t:1: expected log \"one\", but no console line is waiting");
    host.world().cvarManager()->log("one");
    EXPECT_EQ(run("expect no log"),
              "expectation failed: t:1: expected no log, but \"one\" is waiting");
    EXPECT_EQ(run("expect log \"two\""), "expectation failed: t:1: expected log \"two\", but the "
                                         "next console line is \"one\"");
    EXPECT_EQ(run("expect log \"one\""), "held: ");
    EXPECT_EQ(run("expect no log"), "held: ");
    // Nothing but the console line reached the session's output.
    EXPECT_EQ(out.str(), "one\n");
}

TEST(Expectations, NoBallIsAFailureNotACrash) {
    std::ostringstream out;
    PluginHost host(out, false);
    const Verdict verdict = host.run(expectVelocity({1, 2, 3}));
    EXPECT_EQ(verdict.kind, Verdict::Kind::ExpectationFailed);
    EXPECT_EQ(verdict.where, "t:1");
    EXPECT_EQ(verdict.message, "expected ball velocity (1, 2, 3), but there is no ball");
    EXPECT_EQ(verdict.statement, "expect ball velocity 1 2 3");
}

TEST(RandomSessions, JudgeVelocitiesAsExpectationsDo) {
    const std::vector<std::string> lines{"Point your belly to the ball and Jump!"};
    for (const VelocityCase& c : velocityCases) {
        const std::string difference =
            findDifference(SessionState{lines, 1, c.actual}, SessionState{lines, 1, c.expected});
        EXPECT_EQ(difference.empty(), c.same) << c.name << ": " << difference;
    }
}

struct ConsoleCase {
    const char* name;
    std::vector<std::string> module;
    std::vector<std::string> model;
    const char* difference;
};

TEST(RandomSessions, ShowBothTextsOfTheFirstConsoleLineThatDiffers) {
    const std::string hi = "Point your belly to the ball and Jump!";
    const std::string shot = "I'm shooting!";
    const ConsoleCase cases[] = {
        {"the same", {hi, shot}, {hi, shot}, ""},
        {"none at all", {}, {}, ""},
        {"another text",
         {"Point your belly"},
         {hi},
         "console line 1: the module wrote \"Point "
         "your belly\", the model expects \"Point your belly to the ball and Jump!\""},
        {"one too many",
         {hi, shot, shot},
         {hi, shot},
         "console line 3: the module wrote \"I'm shooting!\", the model expects none"},
        {"one missing",
         {hi, shot},
         {hi, shot, shot},
         "console line 3: the model expects \"I'm shooting!\", the module wrote none"},
        {"the first of several",
         {hi, "a", "b"},
         {hi, "x", "y"},
         "console line 2: the module wrote \"a\", the model expects \"x\""},
        {"shown safely",
         {hi, "\x1b[2J\xff"},
         {hi, "\t"},
         "console line 2: the module wrote \"\\x1b[2J\\xff\", the model expects \"\\t\""},
    };
    for (const ConsoleCase& c : cases) {
        EXPECT_EQ(findDifference({c.module, 1, Vector{}}, {c.model, 1, Vector{}}), c.difference)
            << c.name;
    }
}

TEST(RandomSessions, FindEveryOtherKindOfDifference) {
    const std::vector<std::string> one{"a"};
    const Vector v{1, 2, 3};
    EXPECT_EQ(findDifference({one, 0, v}, {one, 0, v}), "");
    EXPECT_EQ(findDifference({one, 0, std::nullopt}, {one, 0, std::nullopt}), "");
    EXPECT_EQ(findDifference({one, 2, v}, {one, 1, v}), "pushes: the module made 2, the model 1");
    EXPECT_EQ(findDifference({one, 0, std::nullopt}, {one, 0, v}),
              "ball: the module has none, the model one");
    EXPECT_EQ(findDifference({one, 0, v}, {one, 0, Vector{1, 2, 4}}),
              "ball velocity: the module's is (1, 2, 3), the model's (1, 2, 4)");
}

TEST(RandomSessions, ASmallerSessionShowsTheSameFaultByKindAndPlace) {
    using D = DifferenceKind;
    using K = Statement::Kind;
    struct Case {
        D kind;
        K at;
        bool same;
    };
    // Against a console line that differed on a tick.
    const Case cases[] = {
        {D::Console, K::Tick, true},        {D::BallVelocity, K::Tick, false},
        {D::Pushes, K::Tick, false},        {D::Console, K::Console, false},
        {D::Console, K::PluginLoad, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameWay(D::Console, K::Tick, c.kind, c.at), c.same)
            << static_cast<int>(c.kind) << " at " << static_cast<int>(c.at);
    }
}

TEST(RandomSessions, CompareEachNewConsoleLineAtItsPlaceInTheWhole) {
    Comparison compare;
    std::vector<std::string> module{"a", "b"};
    std::vector<std::string> model{"a", "b"};
    EXPECT_EQ(compare({module, 0, std::nullopt}, {model, 0, std::nullopt}).kind,
              DifferenceKind::None);
    module.emplace_back("c");
    model.emplace_back("x");
    const Difference found = compare({module, 0, std::nullopt}, {model, 0, std::nullopt});
    EXPECT_EQ(found.kind, DifferenceKind::Console);
    EXPECT_EQ(found.text, "console line 3: the module wrote \"c\", the model expects \"x\"");
}

// The cooldown's test written `<=` (tests/host/wrong_modules/push_one_tick_late.wrong): seed 3
// first differs on tick 421 of a run of 509, by whose end both have pushed once again.
const std::uint64_t lateSeed = 3;
const std::int64_t lateTicks = 100000;
// As --no-shrink gives it: these look at the session as it was played.
const ShrinkChoice asPlayed{false};

TEST(RandomSessions, FindAPushOneTickLateAtTheTickItWasDue) {
    std::ostringstream out;
    std::ostringstream err;
    const Verdicts verdicts = playRandomSession(ORBFLICK_PUSH_ONE_TICK_LATE_PATH, lateSeed,
                                                lateTicks, asPlayed, out, err);
    ASSERT_EQ(verdicts.size(), 1U) << out.str();
    const Verdict& found = verdicts[0];
    EXPECT_EQ(found.kind, Verdict::Kind::ExpectationFailed);
    EXPECT_EQ(verdictLine(found),
              "fuzz: seed 3: difference at step 134, tick 421 of 509 (after 6534 ticks): console "
              "line 4: the model expects \"I'm shooting!\", the module wrote none");
    EXPECT_EQ(found.statement, "tick 509");
    EXPECT_EQ(found.tick, 421);
    EXPECT_EQ(found.ticks, 509);
    // The replay's last run of ticks ends at that tick, followed by the model's expectations
    // after it, and nothing else.
    const std::string end = "\nexpect ball velocity 2239.019 -1538.017 2659.7183\ntick 421\n"
                            "expect log \"I'm shooting!\"\nexpect no log\n"
                            "expect ball velocity 2252.313 -539.49225 2712.363\n";
    ASSERT_GE(found.replay.size(), end.size());
    EXPECT_EQ(found.replay.substr(found.replay.size() - end.size()), end);
}

// Shrunk, the same difference comes back as the smallest session that shows it: the cooldown
// run out with a car under the ball and every condition held, then the push one tick late.
TEST(RandomSessions, ShrinkTheDifferenceToTheSmallestSessionThatShowsIt) {
    std::ostringstream out;
    std::ostringstream err;
    const Verdicts verdicts = playRandomSession(ORBFLICK_PUSH_ONE_TICK_LATE_PATH, lateSeed,
                                                lateTicks, ShrinkChoice(), out, err);
    ASSERT_EQ(verdicts.size(), 1U) << out.str();
    const Verdict& found = verdicts[0];
    // The session's own difference, where that session found it.
    EXPECT_EQ(verdictLine(found),
              "fuzz: seed 3: difference at step 134, tick 421 of 509 (after 6534 ticks): console "
              "line 4: the model expects \"I'm shooting!\", the module wrote none");
    EXPECT_TRUE(found.shrunk.starts_with("fuzz: shrunk from 134 to 7 statements in "))
        << found.shrunk;
    const std::string header = "# orbflick-host --fuzz --seed 3 --ticks 100000 --module ";
    ASSERT_TRUE(found.replay.starts_with(header)) << found.replay;
    const std::string body = found.replay.substr(found.replay.find('\n') + 1);
    EXPECT_EQ(body, "# shrunk: 7 of the 134 statements it played\n"
                    "expect log \"Point your belly to the ball and Jump!\"\n"
                    "car at 0 0 0\n"
                    "gamestate on\n"
                    "freeplay on\n"
                    "jump on\n"
                    "ball at 0 0 1\n"
                    "car wheels 2\n"
                    "tick 501\n"
                    "expect log \"I'm shooting!\"\n"
                    "expect no log\n"
                    "expect ball velocity 0 0 1000\n");
}

// How far the session came, on its page: the ticks up to the one that differed, where its tries
// of shrinking, played on the same page, leave them. A session that ends on its own: all its
// ticks, and the module's pushes, as its result line counts them.
TEST(RandomSessions, WriteHowFarTheSessionCameOnItsPageAndNotItsTries) {
    std::ostringstream out;
    std::ostringstream err;
    Progress page;
    const Verdicts found = playRandomSession(ORBFLICK_PUSH_ONE_TICK_LATE_PATH, lateSeed, lateTicks,
                                             ShrinkChoice(), out, err, &page);
    ASSERT_EQ(found.size(), 1U) << out.str();
    ASSERT_TRUE(found[0].shrunk.starts_with("fuzz: shrunk from 134 to 7 statements"));
    EXPECT_EQ(page.ticked.get(), 6534);

    Progress ended;
    std::ostringstream result;
    playRandomSession(ORBFLICK_MODULE_PATH, 1, 20000, asPlayed, result, err, &ended);
    ASSERT_EQ(result.str(), "fuzz: seed 1: 20000 ticks, 9 pushes, no difference\n");
    EXPECT_EQ(ended.ticked.get(), 20000);
    EXPECT_EQ(ended.pushes.get(), 9);
}

// Out of time before the first try: the session as it was played, replayed alone, and said so.
TEST(RandomSessions, GiveTheSmallestFormSoFarWhenTheShrinkTimeRunsOut) {
    std::ostringstream out;
    std::ostringstream err;
    const Verdicts verdicts =
        playRandomSession(ORBFLICK_PUSH_ONE_TICK_LATE_PATH, lateSeed, lateTicks,
                          ShrinkChoice{true, std::chrono::seconds(0)}, out, err);
    ASSERT_EQ(verdicts.size(), 1U) << out.str();
    const Verdict& found = verdicts[0];
    EXPECT_EQ(found.shrunk, "fuzz: shrunk from 134 to 134 statements in 0.0 s (0 sessions); the "
                            "shrink time of 0.0 s ran out: maybe not the smallest");
    const std::string end = "\ntick 421\nexpect log \"I'm shooting!\"\nexpect no log\n"
                            "expect ball velocity 2252.313 -539.49225 2712.363\n";
    EXPECT_TRUE(found.replay.ends_with(end)) << found.replay;
    EXPECT_NE(found.replay.find("\n# shrunk: 134 of the 134 statements it played\n"),
              std::string::npos);
}

TEST(RandomSessions, HeadTheReplayWithEveryOptionTheSessionNeeds) {
    // A module path as a shell would need it quoted, with a control character to be shown safely.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "replay header";
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "it's\tlate.so";
    std::filesystem::copy_file(ORBFLICK_PUSH_ONE_TICK_LATE_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::ostringstream out;
    std::ostringstream err;
    const Verdicts verdicts =
        playRandomSession(copy.string(), lateSeed, lateTicks, asPlayed, out, err);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(verdicts.empty());
    const std::string& replay = verdicts.back().replay;
    EXPECT_EQ(replay.substr(0, replay.find('\n')),
              "# orbflick-host --fuzz --seed 3 --ticks 100000 --module '" + folder.string() +
                  "/it'\\''s\\tlate.so'");
}

// The model plays a run of ticks a tick at a time, as the session compares after each, and must
// still count the run as the one statement it is: seed 1's first 100 ticks come in 6 runs.
TEST(RandomSessions, CountEachRunOfTicksAsOneStatement) {
    std::ostringstream out;
    std::ostringstream err;
    const Verdicts verdicts = playRandomSession(ORBFLICK_MODULE_PATH, 1, 100, asPlayed, out, err);
    ASSERT_EQ(verdicts.size(), 1U);
    EXPECT_EQ(verdicts[0].kind, Verdict::Kind::Held);
    const std::string text = err.str();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "orbflick-host: fuzz: seed 1: 9 statements: 1 car ground, 6 tick, 2 console");
}

} // namespace
