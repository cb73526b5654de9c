// The conditions of a push judged in the plugin's order, and the push they make, to the bit.
#include "rules/shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace orbflick::host;

namespace {

// Every condition met: a push along (3, 4, 0).
ShotWorld ready() {
    // Sits on the edge of the limits: 2 wheels and 500 counted ticks are the least that pass, so a
    // case lowering either by one makes it fail. The ball is 5 units from the car, since 3² + 4² =
    // 25.
    return ShotWorld{.freeplay = true,
                     .gameState = true,
                     .ball = Vector{3, 4, 0},
                     .car = Vector{0, 0, 0},
                     .wheels = 2,
                     .ground = false,
                     .counted = 500};
}

// Each case spoils a fresh world from ready(), and judgeShot must name the expected condition in
// stop and refuse the push. The single-fault cases show that every condition is checked. The cases
// with several faults show which one is told.
TEST(ShotRules, EachConditionStopsTheShotAndTheFirstOneFailingIsTold) {
    using C = PushCondition;
    struct Case {
        const char* name;
        void (*change)(ShotWorld&);
        PushCondition stop;
    };
    const std::vector<Case> cases = {
        {"free play", [](ShotWorld& w) { w.freeplay = false; }, C::FreePlay},
        {"game state", [](ShotWorld& w) { w.gameState = false; }, C::GameState},
        {"ball", [](ShotWorld& w) { w.ball.reset(); }, C::Ball},
        {"car", [](ShotWorld& w) { w.car.reset(); }, C::Car},
        {"1 wheel", [](ShotWorld& w) { w.wheels = 1; }, C::Wheels},
        {"ground", [](ShotWorld& w) { w.ground = true; }, C::NoGround},
        {"499 counted", [](ShotWorld& w) { w.counted = 499; }, C::Cooldown},
        {"one spot",
         [](ShotWorld& w) {
             // The ball is on the car, so the length is zero and there is no direction to divide
             // out.
             w.ball = Vector{0, 0, 0};
         },
         C::Distance},
        {"too far apart",
         [](ShotWorld& w) {
             // The coordinate itself is finite, but its square exceeds the largest float, about
             // 3.4e38, so the length becomes infinite.
             w.ball = Vector{3e38F, 0, 0};
         },
         C::Distance},
        {"NaN",
         [](ShotWorld& w) {
             w.car = Vector{std::nanf(""), 0, 0};
         },
         C::Distance},
        {"infinite", [](ShotWorld& w) { w.ball->z = std::numeric_limits<float>::infinity(); },
         C::Distance},
        // Every condition failing at once: the plugin's order decides.
        {"nothing met",
         [](ShotWorld& w) {
             // The ground is set as well, because only a true value there fails.
             w = ShotWorld();
             w.ground = true;
         },
         C::FreePlay},
        {"from the car on",
         [](ShotWorld& w) {
             w.car.reset();
             w.wheels = 0;
             w.ground = true;
             w.counted = 0;
         },
         C::Car},
        {"wheels before ground",
         [](ShotWorld& w) {
             w.wheels = 0;
             w.ground = true;
             w.counted = 0;
         },
         C::Wheels},
        {"ground before the cooldown",
         [](ShotWorld& w) {
             w.ground = true;
             w.counted = 0;
             // Copying the car's place makes the distance zero, so three conditions fail here and
             // the ground must win.
             w.ball = w.car;
         },
         C::NoGround},
        {"cooldown before the distance",
         [](ShotWorld& w) {
             w.counted = 0;
             w.ball = w.car;
         },
         C::Cooldown},
    };
    for (const Case& c : cases) {
        ShotWorld world = ready();
        c.change(world);
        const ShotJudgement judged = judgeShot(world);
        // Ends the test before an empty optional is dereferenced below.
        ASSERT_TRUE(judged.stop.has_value()) << c.name;
        EXPECT_EQ(*judged.stop, c.stop) << c.name;
        EXPECT_FALSE(judged.pushes()) << c.name;
    }
}

// The difference is divided by its length first and scaled by 1000 afterwards. For (3, 4, 0) that
// is (0.6, 0.8, 0), then (600, 800, 0). Swapping the two steps can round to another float.
TEST(ShotRules, ThePushIsAlongCarToBallDividedFirst) {
    struct Case {
        Vector car;
        Vector ball;
        Vector push;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {3, 4, 0}, {600, 800, 0}},
        {{10, 10, 10}, {10, 10, 5}, {0, 0, -1000}},
        // Multiplied before it is divided, each component would be 707.106812.
        {{0, 0, 0}, {1, 1, 0}, {707.10675F, 707.10675F, 0}},
        {{-2, 0, 0}, {1, 4, 0}, {600, 800, 0}},
    };
    // More than 2 wheels, and far more than 500 counted ticks, push as the least do.
    for (const Case& c : cases) {
        ShotWorld world = ready();
        world.car = c.car;
        world.ball = c.ball;
        world.wheels = 4;
        world.counted = std::numeric_limits<std::int32_t>::max();
        const ShotJudgement judged = judgeShot(world);
        ASSERT_TRUE(judged.pushes());
        // Exact equality is intended: a tolerance would hide a change in the order of rounding.
        EXPECT_EQ(judged.push.x, c.push.x);
        EXPECT_EQ(judged.push.y, c.push.y);
        EXPECT_EQ(judged.push.z, c.push.z);
    }
}

} // namespace
