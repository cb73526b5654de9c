#include "session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Lines = std::vector<std::string>;

// Takes the left side by value and appends to that copy, so the shared constants below stay
// unchanged when lists are joined.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The opening of a tick that has a car with jump held. The flags value 2 is the jump bit alone.
const Lines tickStart = {
    "GameWrapper::GetLocalCar -> car#1",
    "ActorWrapper::operator bool car#1 -> true",
    "CarWrapper::GetInput car#1 -> flags 2",
};
// shoot's calls up to its wheel-contact test, with the tick's car as car#1.
const Lines shootUpToContacts = {
    "GameWrapper::IsInFreeplay -> true",
    "GameWrapper::GetCurrentGameState -> server#2",
    "ActorWrapper::operator bool server#2 -> true",
    "ServerWrapper::GetBall server#2 -> ball#3",
    "ActorWrapper::operator bool ball#3 -> true",
    "GameWrapper::GetLocalCar -> car#4",
    "ActorWrapper::operator bool car#4 -> true",
    "ActorWrapper::GetLocation car#4 -> (0, 0, 0)",
    "ActorWrapper::GetLocation ball#3 -> (3, 4, 0)",
};
// The reverse of the order in which the wrappers were obtained, as scopes unwind: shoot's car,
// ball and server first, then the tick's own car.
const Lines releaseAll = {
    "CarWrapper::~CarWrapper car#4",
    "BallWrapper::~BallWrapper ball#3",
    "ServerWrapper::~ServerWrapper server#2",
    "CarWrapper::~CarWrapper car#1",
};

// Comparing the raw pattern tells -0 from 0 and lets a NaN match itself, which == does not.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

void expectVelocityBits(const Vector& actual, const Vector& expected) {
    EXPECT_EQ(bits(actual.x), bits(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(bits(actual.y), bits(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(bits(actual.z), bits(expected.z)) << actual.z << " vs " << expected.z;
}

class ShotTest : public testing::Test {
protected:
    // Leaves the plugin one tick from a push: 500 is the lowest count that passes the cooldown.
    void SetUp() override {
        s.loadPlugin();
        s.pressBall();
        s.ticks() = 500;
        s.startJournal();
    }

    // The ball starts with 10 along x, and a push from this scene adds 600 there, so any other
    // value means a shot was made.
    [[nodiscard]] bool pushed() const { return s.world.scene.ball->velocity.x != 10.0F; }

    Session s;
};

// The car is at the origin and the ball at (3, 4, 0), so the push is (600, 800, 0) on top of (10,
// 20, 30). The velocity is read and written only after every test has passed, and the log line
// comes last before the releases.
TEST_F(ShotTest, PushingTickMakesExactlyTheseHostCalls) {
    s.tick();
    EXPECT_THAT(s.world.journalTexts(),
                ElementsAreArray(tickStart + shootUpToContacts +
                                 Lines{
                                     "VehicleWrapper::GetNumWheelContacts car#4 -> 4",
                                     "CarWrapper::AnyWheelTouchingGround car#4 -> false",
                                     "ActorWrapper::GetVelocity ball#3 -> (10, 20, 30)",
                                     "ActorWrapper::SetVelocity ball#3 (610, 820, 30)",
                                     "CVarManagerWrapper::log \"I'm shooting!\"",
                                 } +
                                 releaseAll));
    // The shot sets the counter to 0 and the same tick then counts itself, leaving 1.
    EXPECT_EQ(s.ticks(), 1);
    EXPECT_EQ(s.world.console().back(), shotLine);
    // A wrapper still alive here would mean the plugin kept or leaked one past the tick.
    EXPECT_EQ(s.world.liveWrappers(), 0);
}

// One reason for a tick to end without a push, with every host call it may make up to that point.
struct StopCase {
    const char* name;
    std::function<void(Session&)> arrange;
    Lines calls;
    // Normally 501, because a tick that is refused still counts. Without a car the tick ends
    // before counting, leaving 500.
    int counterAfter; // from 500 before the tick
};

class TickStops : public testing::TestWithParam<StopCase> {};

// A stop must leave no trace but the counter: no console line, no changed velocity and no live
// wrapper. The full journal also proves that no later test was reached.
TEST_P(TickStops, StopsSilentlyAndReleasesEverythingInOrder) {
    const StopCase& c = GetParam();
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.ticks() = 500;
    // Runs after the counter is set, so that a case can replace the 500, as the cooldown case
    // does.
    c.arrange(s);
    const std::size_t consoleBefore = s.world.console().size();
    s.startJournal();

    s.tick();

    EXPECT_THAT(s.world.journalTexts(), ElementsAreArray(c.calls));
    EXPECT_EQ(s.ticks(), c.counterAfter);
    EXPECT_EQ(s.world.console().size(), consoleBefore);
    // When the case removed the ball there is no velocity to read, so the expected value is
    // compared with itself and the check passes.
    expectVelocityBits(s.world.scene.ball ? s.world.scene.ball->velocity : Vector{10, 20, 30},
                       Vector{10, 20, 30});
    EXPECT_EQ(s.world.liveWrappers(), 0);
}

// The cases follow the order of the plugin's tests, so the journals mostly grow from one to the
// next. Clearing only the jump bit gives 4294967293, which shows that other buttons do not count
// as jump. The cooldown makes no host call, so its journal ends with the ground test and only the
// counter, 499 to 500, sets it apart.
INSTANTIATE_TEST_SUITE_P(
    EveryTest, TickStops,
    testing::Values(
        StopCase{"NoLocalCar",
                 [](Session& s) { s.world.scene.car.reset(); },
                 {"GameWrapper::GetLocalCar -> car#1", "ActorWrapper::operator bool car#1 -> false",
                  "CarWrapper::~CarWrapper car#1"},
                 500},
        StopCase{"JumpNotHeld",
                 [](Session& s) { s.world.scene.car->inputFlags = ~inputFlagJump; },
                 {"GameWrapper::GetLocalCar -> car#1", "ActorWrapper::operator bool car#1 -> true",
                  "CarWrapper::GetInput car#1 -> flags 4294967293",
                  "CarWrapper::~CarWrapper car#1"},
                 501},
        StopCase{"OutsideFreeplay", [](Session& s) { s.world.scene.freeplay = false; },
                 tickStart +
                     Lines{"GameWrapper::IsInFreeplay -> false", "CarWrapper::~CarWrapper car#1"},
                 501},
        StopCase{"NoGameState", [](Session& s) { s.world.scene.gameState = false; },
                 tickStart + Lines{"GameWrapper::IsInFreeplay -> true",
                                   "GameWrapper::GetCurrentGameState -> server#2",
                                   "ActorWrapper::operator bool server#2 -> false",
                                   "ServerWrapper::~ServerWrapper server#2",
                                   "CarWrapper::~CarWrapper car#1"},
                 501},
        StopCase{"NoBall", [](Session& s) { s.world.scene.ball.reset(); },
                 tickStart + Lines{"GameWrapper::IsInFreeplay -> true",
                                   "GameWrapper::GetCurrentGameState -> server#2",
                                   "ActorWrapper::operator bool server#2 -> true",
                                   "ServerWrapper::GetBall server#2 -> ball#3",
                                   "ActorWrapper::operator bool ball#3 -> false",
                                   "BallWrapper::~BallWrapper ball#3",
                                   "ServerWrapper::~ServerWrapper server#2",
                                   "CarWrapper::~CarWrapper car#1"},
                 501},
        StopCase{"OneWheelContact", [](Session& s) { s.world.scene.car->wheelContacts = 1; },
                 tickStart + shootUpToContacts +
                     Lines{"VehicleWrapper::GetNumWheelContacts car#4 -> 1"} + releaseAll,
                 501},
        // The contact test is a signed comparison: a negative count is fewer than two.
        StopCase{"NegativeWheelContacts", [](Session& s) { s.world.scene.car->wheelContacts = -1; },
                 tickStart + shootUpToContacts +
                     Lines{"VehicleWrapper::GetNumWheelContacts car#4 -> -1"} + releaseAll,
                 501},
        StopCase{"FourContactsWithAWheelOnTheGround",
                 [](Session& s) { s.world.scene.car->wheelOnGround = true; },
                 tickStart + shootUpToContacts +
                     Lines{"VehicleWrapper::GetNumWheelContacts car#4 -> 4",
                           "CarWrapper::AnyWheelTouchingGround car#4 -> true"} +
                     releaseAll,
                 501},
        StopCase{"CooldownAt499", [](Session& s) { s.ticks() = 499; },
                 tickStart + shootUpToContacts +
                     Lines{"VehicleWrapper::GetNumWheelContacts car#4 -> 4",
                           "CarWrapper::AnyWheelTouchingGround car#4 -> false"} +
                     releaseAll,
                 500},
        StopCase{"CarAndBallAtOneLocation",
                 [](Session& s) {
                     // Both locations are read early, but the zero distance is judged last: the
                     // calls for contacts and ground still appear. The expected list drops the
                     // last shared line because it names the usual ball location.
                     s.world.scene.ball->location = {0, 0, 0};
                 },
                 tickStart + Lines(shootUpToContacts.begin(), shootUpToContacts.end() - 1) +
                     Lines{"ActorWrapper::GetLocation ball#3 -> (0, 0, 0)",
                           "VehicleWrapper::GetNumWheelContacts car#4 -> 4",
                           "CarWrapper::AnyWheelTouchingGround car#4 -> false"} +
                     releaseAll,
                 501}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Two is the smallest count that passes, next to the case above that stops at one.
TEST_F(ShotTest, TwoContactsWithoutGroundGoOnToTheCooldown) {
    s.world.scene.car->wheelContacts = 2;
    s.tick();
    EXPECT_TRUE(pushed());
}

// The command calls shoot without a tick around it, so there is no tick's car and the numbers
// start at server#1. The counter stays at 500, since only ticks are counted.
TEST_F(ShotTest, CommandWithoutCarStopsAfterItsOwnCarTest) {
    s.world.scene.car.reset();
    ASSERT_TRUE(s.command());
    EXPECT_THAT(
        s.world.journalTexts(),
        ElementsAre(
            "GameWrapper::IsInFreeplay -> true", "GameWrapper::GetCurrentGameState -> server#1",
            "ActorWrapper::operator bool server#1 -> true",
            "ServerWrapper::GetBall server#1 -> ball#2",
            "ActorWrapper::operator bool ball#2 -> true", "GameWrapper::GetLocalCar -> car#3",
            "ActorWrapper::operator bool car#3 -> false", "CarWrapper::~CarWrapper car#3",
            "BallWrapper::~BallWrapper ball#2", "ServerWrapper::~ServerWrapper server#1"));
    EXPECT_EQ(s.ticks(), 500);
}

// ---- cooldown ---------------------------------------------------------------------------------

TEST(Cooldown, TestReads499ThenTheNextTickPushes) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.ticks() = 499;
    s.tick();
    EXPECT_EQ(s.ticks(), 500);
    EXPECT_EQ(s.world.scene.ball->velocity.x, 10.0F);
    s.tick();
    EXPECT_EQ(s.ticks(), 1);
    EXPECT_EQ(s.world.scene.ball->velocity.x, 610.0F);
}

// Counts console lines equal to the shot message, which the plugin logs once for each push.
int countShots(const Session& s) {
    int n = 0;
    for (const std::string& line : s.world.console()) {
        n += line == shotLine ? 1 : 0;
    }
    return n;
}

// Starting from 0, the first 500 counted ticks read 0 to 499 and are refused. The next reads 500
// and pushes.
TEST(Cooldown, FirstTickPushAfterLoadIsOnThe501stCountedTick) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.tick(250);
    // Ticks without a car are not counted.
    std::optional<standin::Car> car = std::exchange(s.world.scene.car, std::nullopt);
    s.tick(100);
    // The 100 ticks without a car have left the count at 250.
    EXPECT_EQ(s.ticks(), 250);
    s.world.scene.car = car;
    s.tick(250);
    EXPECT_EQ(countShots(s), 0);
    s.tick();
    EXPECT_EQ(countShots(s), 1);
    EXPECT_EQ(s.ticks(), 1);
}

// One tick sooner than after loading, because the pushing tick has already counted itself. The
// following ticks read 1, 2 and so on, and the 500th reads 500.
TEST(Cooldown, AfterATickPushTheNextComesOnThe500thFollowingTick) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.ticks() = 500;
    s.tick();
    ASSERT_EQ(countShots(s), 1);
    s.tick(499);
    EXPECT_EQ(countShots(s), 1);
    s.tick();
    EXPECT_EQ(countShots(s), 2);
}

// A push by command has no tick to count after it, so the counter stays at 0 and 501 ticks are
// needed, not 500.
TEST(Cooldown, AfterACommandPushTheNextTickPushIsOnThe501stCountedTick) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.ticks() = 500;
    ASSERT_TRUE(s.command());
    ASSERT_EQ(countShots(s), 1);
    EXPECT_EQ(s.ticks(), 0);
    s.tick(500);
    EXPECT_EQ(countShots(s), 1);
    s.tick();
    EXPECT_EQ(countShots(s), 2);
}

// The counter goes from 0 to 499, where the command is refused, and one more tick makes it 500.
// The command returns true in both cases, so only the number of shots tells whether it pushed.
TEST(Cooldown, CommandRepeatsOnlyOnce500TicksAreCounted) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.world.scene.car->inputFlags = 0; // no jump: only the command shoots
    s.ticks() = 500;
    ASSERT_TRUE(s.command());
    s.tick(499);
    ASSERT_TRUE(s.command());
    EXPECT_EQ(countShots(s), 1);
    s.tick();
    ASSERT_TRUE(s.command());
    EXPECT_EQ(countShots(s), 2);
    EXPECT_EQ(s.ticks(), 0);
}

// The counter belongs to the loaded module, so a new plugin object takes up the old count. Moving
// it into the plugin class would restart the cooldown on every reload.
TEST(Cooldown, CounterLivesWithTheModuleNotWithThePluginObject) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    // Without jump the ticks are counted but cannot shoot, so the count can reach 500 untouched.
    s.world.scene.car->inputFlags = 0;
    s.tick(500);
    // The framework drops the plugin and makes a new one; the module stays loaded.
    s.world.dropRegistrations();
    s.module->deleteMe();
    s.loadPlugin();
    EXPECT_EQ(s.ticks(), 500);
    s.world.scene.car->inputFlags = inputFlagJump;
    // The very first tick of the new object pushes, which it could not do if its count had begun
    // at 0.
    s.tick();
    EXPECT_EQ(countShots(s), 1);
}

// The first of three ticks reaches the maximum and the other two must leave it there. A plain
// increment would overflow a signed integer, which is undefined behaviour in C++.
TEST(Cooldown, CounterStopsAtTheLargest32BitValue) {
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.world.scene.car->inputFlags = 0;
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    s.ticks() = top - 1;
    s.tick(3);
    EXPECT_EQ(s.ticks(), top);
    // Still past the cooldown, so a shot is allowed and restarts the count.
    s.world.scene.car->inputFlags = inputFlagJump;
    s.tick();
    EXPECT_EQ(countShots(s), 1);
    EXPECT_EQ(s.ticks(), 1);
}

// ---- the push ---------------------------------------------------------------------------------

struct PushCase {
    const char* name;
    Vector car, ball, velocity, expected;
};

class Push : public testing::TestWithParam<PushCase> {};

// The push is added to the motion the ball already has and does not replace it. Bits are compared,
// so a result that is off by the last digit fails.
TEST_P(Push, AddsToTheBallVelocityToTheBit) {
    const PushCase& c = GetParam();
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.world.scene.car->location = c.car;
    // Replaces the whole ball, so both its place and its motion come from the case.
    s.world.scene.ball = standin::Ball{c.ball, c.velocity};
    s.ticks() = 500;
    s.tick();
    expectVelocityBits(s.world.scene.ball->velocity, c.expected);
    EXPECT_EQ(s.world.console().back(), shotLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Push,
    testing::Values(
        PushCase{"AddsToCurrentMotion", {0, 0, 0}, {3, 4, 0}, {10, 20, 30}, {610, 820, 30}},
        PushCase{"AwayFromTheCarDownwardsToo", {0, 0, 200}, {0, 0, 100}, {0, 0, 0}, {0, 0, -1000}},
        // Multiplying by 1000 / length would give 707.1068115234375.
        PushCase{"DividesBeforeMultiplying",
                 {0, 0, 0},
                 {1, 0, 1},
                 {0, 0, 0},
                 {707.10675048828125F, 0, 707.10675048828125F}}),
    [](const testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

// Places for which no finite, nonzero distance can be computed, so no direction exists.
struct GuardCase {
    const char* name;
    Vector car, ball;
};

class NonFiniteOrZeroLength : public testing::TestWithParam<GuardCase> {};

// A refused push must not restart the cooldown. The command is used because a tick would add to
// the counter and hide whether it was kept at 700.
TEST_P(NonFiniteOrZeroLength, MakesNoPushWritesNothingKeepsTheCounter) {
    const GuardCase& c = GetParam();
    Session s;
    s.loadPlugin();
    s.pressBall();
    s.world.scene.car->location = c.car;
    s.world.scene.ball->location = c.ball;
    s.ticks() = 700;
    s.startJournal();
    ASSERT_TRUE(s.command());
    EXPECT_EQ(s.ticks(), 700);
    expectVelocityBits(s.world.scene.ball->velocity, Vector{10, 20, 30});
    EXPECT_EQ(s.world.console().size(), 1U); // the greeting only
    const Lines calls = s.world.journalTexts();
    // The last three calls are the releases.
    EXPECT_THAT(Lines(calls.end() - 3, calls.end()),
                ElementsAre("CarWrapper::~CarWrapper car#3", "BallWrapper::~BallWrapper ball#2",
                            "ServerWrapper::~ServerWrapper server#1"));
    // The call just before the releases is the ground test, so the ball's velocity was neither
    // read nor written.
    EXPECT_THAT(calls[calls.size() - 4], testing::StartsWith("CarWrapper::AnyWheelTouchingGround"));
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The limits are those of a float. 2e19 squared is 4e38, above the largest value of about 3.4e38,
// so the sum becomes infinite. 1e-30 squared is 1e-60, far below the smallest value above zero, so
// the length becomes 0 although the two places differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, NonFiniteOrZeroLength,
    testing::Values(GuardCase{"SameLocation", {5, -7, 9}, {5, -7, 9}},
                    GuardCase{"SumOfSquaresOverflows", {0, 0, 0}, {2e19F, 0, 0}},
                    GuardCase{"NaNCoordinate", {0, 0, 0}, {nan, 4, 0}},
                    GuardCase{"InfiniteCoordinate", {0, 0, 0}, {0, inf, 0}},
                    GuardCase{"DistanceUnderflowsToZero", {0, 0, 0}, {1e-30F, 0, 0}}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

} // namespace
