/*
 * Feeds the statement shrinker with made-up faults. Each test hands shrinkStatements a parsed
 * scenario and a predicate that answers whether a list of statements still fails, and the shrinker
 * calls it back with one smaller form after another. The predicate takes the place of a played
 * session, so what it captures lets a test count, record or cut short the tries. Results are
 * turned back into scenario text, so the expectations read like the input.
 */
#include "shrink/shrink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

std::vector<Statement> read(const std::string& text) {
    return parseScenario(text, "t.scenario");
}

// Gives one line per statement, each with its newline, so the result compares directly with
// scenario text and can serve as the identity of a form. An empty list gives an empty string.
std::string written(const std::vector<Statement>& statements) {
    std::string text;
    for (const Statement& s : statements) {
        text += toText(s) + "\n";
    }
    return text;
}

// A fault that needs jump held and, after it, a run of at least 37 ticks in one statement.
bool jumpThen37Ticks(const std::vector<Statement>& statements) {
    // "jump off" has the same kind with the flag clear, so the kind alone would stop at the fourth
    // statement of longSession, before the jump that counts.
    const auto jump = std::find_if(statements.begin(), statements.end(), [](const Statement& s) {
        return s.kind == Statement::Kind::Jump && s.flag;
    });
    // The search for the run begins at the jump, so a long run before it does not count. Runs are
    // judged one by one and not summed: in longSession 12 does not reach 37, and 400 does.
    return jump != statements.end() && std::any_of(jump, statements.end(), [](const Statement& s) {
               return s.kind == Statement::Kind::Tick && s.count >= 37;
           });
}

// Twelve statements with 427 ticks in five runs. A single run after "jump on" is long enough for
// the 37-tick fault, and 425 of the ticks come before "car ground yes", which the tests below
// build on.
const std::string longSession = "freeplay on\n"
                                "tick 3\n"
                                "ball at 1.5 2 3\n"
                                "jump off\n"
                                "tick 10\n"
                                "jump on\n"
                                "car wheels 4\n"
                                "tick 12\n"
                                "console orbflick\n"
                                "tick 400\n"
                                "car ground yes\n"
                                "tick 2\n";

TEST(Shrink, DropsEveryStatementTheFaultDoesNotNeedAndLowersTheRunToTheLeastThatFails) {
    const Shrunk shrunk = shrinkStatements(read(longSession), jumpThen37Ticks);
    // Ten statements go and the run of 400 comes down to 37, since at 36 the predicate no longer
    // holds.
    EXPECT_EQ(written(shrunk.statements), "jump on\ntick 37\n");
    // The count before shrinking, not the size of the result.
    EXPECT_EQ(shrunk.from, 12U);
    EXPECT_EQ(shrunk.end, Shrunk::End::Minimal);
    EXPECT_GT(shrunk.tries, 0);
}

TEST(Shrink, TheResultIsOneMinimal) {
    // Two runs whose sum matters, and a world change between them: neither run can go, nor be
    // one tick shorter, nor can anything else go.
    const auto needs50 = [](const std::vector<Statement>& statements) {
        std::int64_t ticks = 0;
        bool ground = false;
        for (const Statement& s : statements) {
            // Ticks are summed wherever they stand, before or after the ground statement, so
            // several short runs can do the work of one long one.
            ticks += s.kind == Statement::Kind::Tick ? s.count : 0;
            ground = ground || s.kind == Statement::Kind::CarGround;
        }
        return ground && ticks >= 50;
    };
    const Shrunk shrunk = shrinkStatements(read(longSession), needs50);
    ASSERT_EQ(shrunk.end, Shrunk::End::Minimal);
    ASSERT_TRUE(needs50(shrunk.statements));
    // Checks the definition itself: take away one statement at a time, and one tick from one run
    // at a time, and each such neighbour must no longer fail. With "tick 50" that neighbour sums
    // to 49.
    for (std::size_t i = 0; i < shrunk.statements.size(); ++i) {
        std::vector<Statement> fewer = shrunk.statements;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_FALSE(needs50(fewer)) << "statement " << i << " could go";
        if (shrunk.statements[i].kind == Statement::Kind::Tick) {
            std::vector<Statement> shorter = shrunk.statements;
            --shorter[i].count;
            EXPECT_FALSE(needs50(shorter)) << "the run at " << i << " could be shorter";
        }
    }
    EXPECT_EQ(written(shrunk.statements), "tick 50\ncar ground yes\n");
    // Runs on either side of what they need: played as one, later.
    EXPECT_EQ(
        written(shrinkStatements(read("tick 30\ncar ground yes\ntick 30\n"), needs50).statements),
        "car ground yes\ntick 50\n");
}

TEST(Shrink, MakesTheNumbersPlainWhereTheFaultAllows) {
    struct Case {
        const char* name;
        std::string session;
        // A plain function pointer, so the lambdas in the table can capture nothing.
        bool (*fails)(const std::vector<Statement>&);
        std::string smallest;
    };
    const Case cases[] = {
        {"0 where any value fails", "ball at 2482.353 3180.3345 1337.1469\ntick 5\n",
         [](const std::vector<Statement>& s) {
             // front() on an empty list is undefined, and a form with everything dropped is one
             // the shrinker may ask about.
             return !s.empty() && s.front().kind == Statement::Kind::BallAt;
         },
         "ball at 0 0 0\n"},
        {"a whole number where more than 100 is needed", "ball at 2482.353 0 0\n",
         [](const std::vector<Statement>& s) {
             // 0 and 1 do not exceed 100, so the value keeps its size and loses its fraction:
             // 2482.353 becomes 2482, not the least value that would do.
             return !s.empty() && s.front().kind == Statement::Kind::BallAt &&
                    s.front().vector.x > 100;
         },
         "ball at 2482 0 0\n"},
        {"1 of its sign where a value off 0 is needed", "car at 0 -0.4 0\n",
         [](const std::vector<Statement>& s) { return !s.empty() && s.front().vector.y < 0; },
         "car at 0 -1 0\n"},
        {"fewer digits where the fraction matters", "ball velocity 0 0 2.3456\n",
         [](const std::vector<Statement>& s) {
             // Both bounds are strict. Of 2.3456, 2 is too low and 2.3 sits on the bound, so two
             // decimals, 2.35, are the fewest that still fail.
             return !s.empty() && s.front().vector.z > 2.3F && s.front().vector.z < 2.4F;
         },
         "ball velocity 0 0 2.35\n"},
        {"locations moved together where only their places against each other matter",
         "car at 2482.5 10 7\nball at 2483.5 10 7\n",
         [](const std::vector<Statement>& s) {
             // The exact comparison holds because 2482.5, 2483.5 and their difference are exact in
             // binary. Changing one location alone breaks the difference of 1, so both have to
             // move in the same step.
             return s.size() == 2 && s[1].vector.x - s[0].vector.x == 1 &&
                    s[1].vector.y == s[0].vector.y && s[1].vector.z == s[0].vector.z;
         },
         "car at 0 0 0\nball at 1 0 0\n"},
    };
    for (const Case& c : cases) {
        const Shrunk shrunk = shrinkStatements(read(c.session), c.fails);
        EXPECT_EQ(written(shrunk.statements), c.smallest) << c.name;
        EXPECT_EQ(shrunk.end, Shrunk::End::Minimal) << c.name;
    }
}

TEST(Shrink, KeepsTheLifecycleInOrder) {
    // Only a `plugin load` matters, but it cannot come with the plugin loaded.
    const auto loads = [](const std::vector<Statement>& statements) {
        return std::any_of(statements.begin(), statements.end(), [](const Statement& s) {
            return s.kind == Statement::Kind::PluginLoad;
        });
    };
    // The predicate would accept "plugin load" alone. That the unload stays shows that the
    // shrinker itself turns down forms whose lifecycle does not fit.
    const Shrunk shrunk =
        shrinkStatements(read("tick 1\nplugin unload\ntick 5\nplugin load\ntick 9\n"), loads);
    EXPECT_EQ(written(shrunk.statements), "plugin unload\nplugin load\n");

    // The plugin counts as loaded at the start, so a load must follow an unload. A module reload
    // leaves it loaded again: an unload fits after it, a load does not.
    const std::pair<const char*, bool> fits[] = {
        {"plugin unload\nplugin load\nplugin unload\n", true},
        {"plugin load\n", false},
        {"plugin unload\nplugin unload\n", false},
        {"plugin unload\nmodule reload\nplugin unload\n", true},
        {"module reload\nplugin load\n", false},
    };
    for (const auto& [text, fit] : fits) {
        EXPECT_EQ(lifecycleFits(read(text)), fit) << text;
    }
}

TEST(Shrink, AFirstFormOutOfOrderMayStaySo) {
    // A file whose failure is the misfit itself: the misfit is what must be kept.
    const auto misfit = [](const std::vector<Statement>& statements) {
        // The given form already misfits, so demanding a fitting lifecycle of the smaller forms
        // would rule out each one that still fails.
        return !lifecycleFits(statements);
    };
    const Shrunk shrunk = shrinkStatements(read("tick 3\nplugin load\ntick 4\n"), misfit);
    EXPECT_EQ(written(shrunk.statements), "plugin load\n");
}

TEST(Shrink, StopsAtItsBoundsWithTheSmallestFormSoFar) {
    ShrinkLimits noTime;
    // With no time at all not one try is made, and the full list of twelve comes back.
    noTime.time = std::chrono::seconds(0);
    const Shrunk outOfTime = shrinkStatements(read(longSession), jumpThen37Ticks, noTime);
    EXPECT_EQ(outOfTime.end, Shrunk::End::OutOfTime);
    EXPECT_EQ(outOfTime.tries, 0);
    EXPECT_EQ(outOfTime.statements.size(), 12U);

    int played = 0;
    ShrinkLimits stop;
    // Turns true once the predicate has run three times, so the shrinker has to ask between tries
    // to end with exactly 3.
    stop.stopRequested = [&played] { return played >= 3; };
    const Shrunk stopped = shrinkStatements(
        read(longSession),
        [&played](const std::vector<Statement>& statements) {
            ++played;
            return jumpThen37Ticks(statements);
        },
        stop);
    EXPECT_EQ(stopped.end, Shrunk::End::Stopped);
    EXPECT_EQ(stopped.tries, 3);
    // What comes back is the last form seen to fail, not the one under trial when the stop came.
    EXPECT_TRUE(jumpThen37Ticks(stopped.statements));
    EXPECT_LT(stopped.statements.size(), 12U); // the first try dropped half of them

    // The time taken differs from run to run, so just the text before and after it is compared.
    // The 30 seconds passed in are the limit, which is named when time ran out.
    EXPECT_TRUE(shrunkText(stopped, std::chrono::seconds(30))
                    .starts_with("shrunk from 12 to " + std::to_string(stopped.statements.size()) +
                                 " statements in "));
    EXPECT_TRUE(shrunkText(stopped, std::chrono::seconds(30))
                    .ends_with(" (3 sessions); stopped: maybe not the smallest"));
    EXPECT_TRUE(shrunkText(outOfTime, std::chrono::seconds(30))
                    .ends_with(" (0 sessions); the shrink time of 30.0 s ran out: maybe not the "
                               "smallest"));
}

// A stop heard during a try: that try proves nothing, so the end is Stopped, not Minimal, even
// where every form left to try was tried before.
TEST(Shrink, ATryAStopCutShortIsNotTakenAsOneThatHeld) {
    // A first, undisturbed run tells how many tries there are. The predicate depends on nothing
    // but the statements, so the second run takes the same path up to its last try.
    const std::int64_t all = shrinkStatements(read(longSession), jumpThen37Ticks).tries;
    std::int64_t played = 0;
    bool stop = false;
    ShrinkLimits limits;
    limits.stopRequested = [&stop] { return stop; };
    const Shrunk shrunk = shrinkStatements(
        read(longSession),
        [&](const std::vector<Statement>& statements) {
            stop = ++played == all; // heard during the last try
            // False normally means that the form held. Here it comes from a try cut short, so the
            // shrinker must ask about the stop after the try as well as before it.
            return !stop && jumpThen37Ticks(statements);
        },
        limits);
    EXPECT_EQ(shrunk.end, Shrunk::End::Stopped);
    EXPECT_EQ(shrunk.tries, all);
}

TEST(Shrink, PlaysNoFormTwice) {
    std::vector<std::string> seen;
    const auto fails = [&seen](const std::vector<Statement>& statements) {
        seen.push_back(written(statements));
        return jumpThen37Ticks(statements);
    };
    shrinkStatements(read(longSession), fails);
    // Sorting puts equal forms side by side, which is what adjacent_find needs to see a repeat.
    std::vector<std::string> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // The form given is taken as failing and is not played again either.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), written(read(longSession))), 0);
}

} // namespace
