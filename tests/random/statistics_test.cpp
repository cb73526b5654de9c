// What a random session reached of the rules, as the model counts it, and the lines it ends
// with, the warning for what it never reached among them.
#include "language/scenario.h"
#include "random/statistics_lines.h"
#include "rules/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

ReferenceModel played(const std::string& text) {
    ReferenceModel model;
    for (const Statement& s : parseScenario(text, "t")) {
        model.apply(s);
    }
    return model;
}

// A car pressing the ball with jump held: ticks 1 to 500 meet the cooldown on counted ticks 0
// to 499, tick 501 pushes on 500; then three ticks and the command with a wheel on the ground.
const char* const pressing = "freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\n"
                             "car wheels 4\ncar ground no\njump on\ntick 501\n"
                             "car ground yes\ntick 3\nconsole orbflick\n";

TEST(RuleStatistics, CountStatementsShotsWhatStoppedThemAndTheCooldownsEdge) {
    const ReferenceModel model = played(pressing);
    const RuleStatistics& s = model.statistics();
    EXPECT_EQ(s.statements.at(static_cast<std::size_t>(Statement::Kind::Tick)), 2);
    EXPECT_EQ(s.statements.at(static_cast<std::size_t>(Statement::Kind::CarGround)), 2);
    EXPECT_EQ(s.statements.at(static_cast<std::size_t>(Statement::Kind::Console)), 1);
    EXPECT_EQ(s.shots, 505);
    EXPECT_EQ(s.pushes, 1);
    EXPECT_EQ(s.stoppedBy.at(static_cast<std::size_t>(PushCondition::Cooldown)), 500);
    EXPECT_EQ(s.stoppedBy.at(static_cast<std::size_t>(PushCondition::NoGround)), 4);
    EXPECT_EQ(s.stoppedBy.at(static_cast<std::size_t>(PushCondition::FreePlay)), 0);
    // The shots on the ground came after the push, on counted ticks 0 to 3: no edge.
    EXPECT_EQ(s.atCooldownEdge, (std::array<std::int64_t, 3>{1, 1, 0}));
}

TEST(RuleStatistics, AShotStoppedBeforeTheCooldownIsNotCountedAtItsEdge) {
    // On the ground from the start: counted ticks 499, 500 and 501 come, but no shot meets the
    // cooldown on them.
    const ReferenceModel grounded =
        played("freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\ncar wheels 4\n"
               "car ground yes\njump on\ntick 502\n");
    const RuleStatistics& s = grounded.statistics();
    EXPECT_EQ(s.stoppedBy.at(static_cast<std::size_t>(PushCondition::NoGround)), 502);
    EXPECT_EQ(s.atCooldownEdge, (std::array<std::int64_t, 3>{0, 0, 0}));
    // Lifted on counted tick 501: that shot meets the cooldown past its end, and at one spot
    // it makes no push.
    const ReferenceModel liftedModel =
        played("freeplay on\ngamestate on\nball at 0 0 0\ncar at 0 0 0\ncar wheels 4\n"
               "car ground yes\njump on\ntick 501\ncar ground no\ntick\n");
    const RuleStatistics& lifted = liftedModel.statistics();
    EXPECT_EQ(lifted.atCooldownEdge, (std::array<std::int64_t, 3>{0, 0, 1}));
    EXPECT_EQ(lifted.stoppedBy.at(static_cast<std::size_t>(PushCondition::Distance)), 1);
    EXPECT_EQ(lifted.pushes, 0);
}

// Every count by its own value, so that one copied into another's place, or left out, shows.
RuleStatistics numbered(std::int64_t from) {
    RuleStatistics statistics;
    statistics.statements.fill(0);
    for (std::size_t i = 0; i < statistics.statements.size(); ++i) {
        statistics.statements[i] = from + static_cast<std::int64_t>(i);
    }
    statistics.shots = from + 100;
    statistics.pushes = from + 101;
    for (std::size_t i = 0; i < statistics.stoppedBy.size(); ++i) {
        statistics.stoppedBy[i] = from + 200 + static_cast<std::int64_t>(i);
    }
    for (std::size_t i = 0; i < statistics.atCooldownEdge.size(); ++i) {
        statistics.atCooldownEdge[i] = from + 300 + static_cast<std::int64_t>(i);
    }
    return statistics;
}

TEST(RuleStatistics, SessionsAreSummedCountByCount) {
    RuleStatistics sum = numbered(1000);
    sum += numbered(5000);
    EXPECT_EQ(sum.statements.front(), 6000);
    EXPECT_EQ(sum.statements.back(),
              6000 + 2 * static_cast<std::int64_t>(sum.statements.size() - 1));
    EXPECT_EQ(sum.shots, 6200);
    EXPECT_EQ(sum.pushes, 6202);
    EXPECT_EQ(sum.stoppedBy.front(), 6400);
    EXPECT_EQ(sum.stoppedBy.back(), 6400 + 2 * static_cast<std::int64_t>(sum.stoppedBy.size() - 1));
    EXPECT_EQ(sum.atCooldownEdge.back(), 6604);
}

TEST(StatisticsLines, SayWhatWasReachedAndWarnOfWhatWasNot) {
    const std::vector<std::string> expected{
        "fuzz: seed 7: 11 statements: 1 freeplay, 1 gamestate, 1 ball at, 1 car at, "
        "1 car wheels, 2 car ground, 1 jump, 2 tick, 1 console",
        "fuzz: seed 7: 505 shots, 1 push; stopped by: free play 0, a game state 0, a ball 0, "
        "a car 0, at least 2 wheels in contact 0, no wheel on the ground 4, 500 counted ticks "
        "500, a distance to push along 0",
        "fuzz: seed 7: shots that met every condition before the cooldown: 1 on counted tick "
        "499, 1 on counted tick 500, 0 on counted tick 501",
        "fuzz: seed 7: warning: never reached: no shot stopped by free play, no shot stopped by "
        "a game state, no shot stopped by a ball, no shot stopped by a car, no shot stopped by "
        "at least 2 wheels in contact, no shot stopped by a distance to push along, no shot on "
        "counted tick 501",
    };
    EXPECT_EQ(statisticsLines("fuzz: seed 7", played(pressing).statistics()), expected);
}

TEST(StatisticsLines, NoWarningOnceEverythingWasReached) {
    RuleStatistics s;
    s.shots = 20;
    s.pushes = 1;
    s.stoppedBy.fill(2);
    s.atCooldownEdge.fill(1);
    const std::vector<std::string> lines = statisticsLines("x", s);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "x: 0 statements: ");
}

} // namespace
