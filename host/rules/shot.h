#pragma once

// The conditions of a push, in the order the plugin tests them, and the one judgement of a
// shot by them: the model plays it, `help push` lists it, the explainer holds the plugin to it.

#include "records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbflick::host {

enum class PushCondition : std::uint8_t {
    FreePlay,
    GameState,
    Ball,
    Car,
    Wheels,
    NoGround,
    Cooldown,
    Distance,
};

struct PushConditionText {
    PushCondition condition;
    std::string text;      // as `help push` lists it: "at least 2 wheels in contact"
    std::string statement; // what sets it: "car wheels N"
    // What --explain says when it is not met: "no ball"; for the wheels, what follows their
    // count ("in contact, 2 needed"); for the cooldown "", its counts going with the ticks.
    std::string unmet;
};

// Every condition, in the plugin's order.
const std::vector<PushConditionText>& pushConditions();

// The world as the rules see it when a shot is tried.
struct ShotWorld {
    bool freeplay = false;
    bool gameState = false;
    std::optional<Vector> ball; // where the ball is, when there is one
    std::optional<Vector> car;
    int wheels = 0;           // wheels in contact
    bool ground = false;      // a wheel on the ground
    std::int32_t counted = 0; // counted ticks since the module was loaded or the last push
};

struct ShotJudgement {
    std::optional<PushCondition> stop; // the first condition not met; none when it pushes
    Vector push{};                     // what the push adds to the ball's velocity
    [[nodiscard]] bool pushes() const { return !stop; }
};

ShotJudgement judgeShot(const ShotWorld& world);

} // namespace orbflick::host
