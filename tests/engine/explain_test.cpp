// The explainer fed the world and the host calls of shots that no session lines up in one
// statement: ticks on which no shot ran between shots that did, and plugins that break the
// rules in ways the module cannot. The counter is the host's, handed in as the host would count
// it.
#include "engine/explain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

using standin::Call;
using standin::Op;
using standin::Scene;
using standin::Target;

// Every condition met but the cooldown, which the counter decides.
Scene ready() {
    Scene scene;
    scene.freeplay = true;
    scene.gameState = true;
    scene.ball = standin::Ball{{3, 4, 0}, {0, 0, 0}};
    scene.car = standin::Car{{0, 0, 0}, inputFlagJump, 4, false};
    return scene;
}

Scene jumpReleased() {
    Scene scene = ready();
    scene.car->inputFlags = 0;
    return scene;
}

Scene notInFreeplay() {
    Scene scene = ready();
    scene.freeplay = false;
    return scene;
}

// What the plugin does with the calls alone: the world decides the reason.
const std::vector<Call> noCalls;
const Call push{Op::SetVelocity, Target::Ball, 3, "(600, 800, 0)", ""};

// Tick n, with the counter as the host has it before the tick counts: every tick here found a
// car, so it is n - 1 from the start unless given.
void tick(ShotExplainer& explainer, const Scene& scene, const std::vector<Call>& calls,
          std::int64_t n, std::int64_t counted = -1) {
    explainer.begin();
    for (const Call& call : calls) {
        explainer.onCall(call);
    }
    explainer.end(false, n, true, scene, static_cast<std::int32_t>(counted < 0 ? n - 1 : counted));
}

TEST(ExplainRuns, TicksWithoutAShotNeitherBreakNorJoinARun) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, notInFreeplay(), noCalls, 1);
    tick(explainer, notInFreeplay(), noCalls, 2);
    tick(explainer, jumpReleased(), noCalls, 3);
    tick(explainer, notInFreeplay(), noCalls, 4);
    tick(explainer, jumpReleased(), noCalls, 5);
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on ticks 1 to 4: not in free play\n");
}

TEST(ExplainRuns, TheCooldownCountsOnThroughTicksWithoutAShot) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, ready(), noCalls, 1);
    tick(explainer, jumpReleased(), noCalls, 2);
    tick(explainer, jumpReleased(), noCalls, 3);
    tick(explainer, ready(), noCalls, 4);
    tick(explainer, notInFreeplay(), noCalls, 5);
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on ticks 1 to 4: cooldown: 0 to 3 of 500 counted ticks\n"
                         "[host] no push on tick 5: not in free play\n");
}

TEST(ExplainRuns, WhatNeverReachedThePluginIsNoShot) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, ready(), noCalls, 1);
    explainer.begin();
    explainer.end(false, 2, false, ready(), 600); // the plugin unloaded: no hook ran
    explainer.begin();
    explainer.end(true, 2, false, ready(), 600); // a command that is not the plugin's
    tick(explainer, ready(), noCalls, 3, 2);
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on ticks 1 to 3: cooldown: 0 to 2 of 500 counted ticks\n");
}

TEST(ExplainRuns, ACommandIsToldAlone) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, notInFreeplay(), noCalls, 1);
    explainer.begin();
    // Jump makes no difference to the command.
    explainer.end(
        true, 1, true,
        [] {
            Scene scene = notInFreeplay();
            scene.car->inputFlags = 0;
            return scene;
        }(),
        1);
    tick(explainer, notInFreeplay(), noCalls, 2);
    explainer.flush();
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on tick 1: not in free play\n"
                         "[host] no push by command after tick 1: not in free play\n"
                         "[host] no push on tick 2: not in free play\n");
}

// Where the rules push and the plugin did not, the line says so and where the plugin stopped:
// its last call, a wrapper's end aside.
TEST(ExplainRulesBroken, NoPushWhereTheRulesPushTellsWhereThePluginStopped) {
    const std::string held = "every condition held: the rules push here, the plugin did not; ";
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::string stopped;
    };
    const std::vector<Case> cases = {
        {"after an answer",
         {{Op::GetNumWheelContacts, Target::Car, 4, "", "2"},
          {Op::DestroyCar, Target::Car, 4, "", ""}},
         "the plugin stopped after VehicleWrapper::GetNumWheelContacts answered 2"},
        {"after a call without an answer",
         {{Op::IsInFreeplay, Target::None, 0, "", "true"},
          {Op::Log, Target::None, 0, "\"x\"", ""},
          {Op::DestroyServer, Target::Server, 2, "", ""}},
         "the plugin stopped after CVarManagerWrapper::log"},
        {"after a call that threw",
         {{Op::AnyWheelTouchingGround, Target::Car, 4, "", "", true}},
         "the plugin stopped after CarWrapper::AnyWheelTouchingGround, which threw"},
        {"with no call", {}, "the plugin made no host call"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ShotExplainer explainer(out);
        tick(explainer, ready(), c.calls, 501);
        explainer.flush();
        EXPECT_EQ(out.str(), "[host] no push on tick 501: " + held + c.stopped + "\n") << c.name;
    }
}

TEST(ExplainRulesBroken, AlikeShotsWhereTheRulesPushShareALineAndEndACooldownRun) {
    const std::vector<Call> stopped{{Op::GetNumWheelContacts, Target::Car, 4, "", "2"}};
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, ready(), stopped, 499);
    tick(explainer, ready(), stopped, 500);
    tick(explainer, ready(), stopped, 501);
    tick(explainer, jumpReleased(), noCalls, 502);
    tick(explainer, ready(), stopped, 503);
    tick(explainer, ready(), {{Op::GetLocalCar, Target::None, 0, "", "car#9"}}, 504);
    explainer.flush();
    EXPECT_EQ(out.str(),
              "[host] no push on ticks 499 to 500: cooldown: 498 to 499 of 500 counted ticks\n"
              "[host] no push on ticks 501 to 503: every condition held: the rules push here, the "
              "plugin did not; the plugin stopped after VehicleWrapper::GetNumWheelContacts "
              "answered 2\n"
              "[host] no push on tick 504: every condition held: the rules push here, the plugin "
              "did not; the plugin stopped after GameWrapper::GetLocalCar answered car#9\n");
}

// A push is told by the host as it comes; the explainer adds why the rules make none, and says
// nothing of a push the rules make.
TEST(ExplainRulesBroken, APushWhereTheRulesMakeNoneIsToldWithTheirReason) {
    struct Case {
        const char* name;
        Scene scene;
        bool byCommand;
        std::int64_t counted;
        std::string told;
        bool reached = true;
    };
    Scene ground = ready();
    ground.car->wheelOnGround = true;
    Scene noBall = ready();
    noBall.ball.reset();
    Scene noCar = ready();
    noCar.car.reset();
    const std::vector<Case> cases = {
        {"the ground", ground, false, 600,
         "[host] push on tick 7 where the rules make none: a wheel on the ground\n"},
        {"the cooldown", ready(), false, 3,
         "[host] push on tick 7 where the rules make none: cooldown: 3 of 500 counted ticks\n"},
        {"jump released", jumpReleased(), false, 600,
         "[host] push on tick 7 where the rules make none: jump off\n"},
        {"no car on a tick", noCar, false, 600,
         "[host] push on tick 7 where the rules make none: no car\n"},
        {"no ball by command", noBall, true, 600,
         "[host] push by command after tick 7 where the rules make none: no ball\n"},
        {"a push the rules make", ready(), false, 500, ""},
        {"by command, jump released", jumpReleased(), true, 500, ""},
        {"by another command", ready(), true, 500,
         "[host] push by command after tick 7 where the rules make none: not the command "
         "orbflick\n",
         false},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ShotExplainer explainer(out);
        explainer.begin();
        explainer.onCall(push);
        explainer.end(c.byCommand, 7, c.reached, c.scene, static_cast<std::int32_t>(c.counted));
        explainer.flush();
        EXPECT_EQ(out.str(), c.told) << c.name;
    }
}

} // namespace
