/*
 * Judges whether a shot pushes the ball and by how much, and keeps the texts that name each
 * condition. judgeShot tests in the order of PushCondition and returns at the first condition not
 * met. That order carries weight: ball and car are dereferenced only after both were found
 * present, and RuleStatistics::shot compares conditions by their place in the enum.
 */
#include "rules/shot.h"

#include "rules/rules.h"

#include <cmath>

namespace orbflick::host {

const std::vector<PushConditionText>& pushConditions() {
    using C = PushCondition;
    // Built once, at the first call, so the reference returned stays valid for later callers.
    static const std::vector<PushConditionText> conditions = {
        {C::FreePlay, "free play", "freeplay on", "not in free play"},
        {C::GameState, "a game state", "gamestate on", "no game state"},
        {C::Ball, "a ball", "ball at X Y Z", "no ball"},
        {C::Car, "a car", "car at X Y Z", "no car"},
        {C::Wheels, "at least " + std::to_string(rules::wheelsNeeded) + " wheels in contact",
         "car wheels N", "in contact, " + std::to_string(rules::wheelsNeeded) + " needed"},
        {C::NoGround, "no wheel on the ground", "car ground no", "a wheel on the ground"},
        {C::Cooldown, std::to_string(rules::cooldownTicks) + " counted ticks",
         "tick N: a tick counts when the plugin finds a car", ""},
        {C::Distance, "a distance to push along", "car and ball not at one spot nor too far apart",
         "car and ball at one spot or too far apart to measure"},
    };
    return conditions;
}

ShotJudgement judgeShot(const ShotWorld& w) {
    using C = PushCondition;
    const auto stop = [](C condition) { return ShotJudgement{condition, {}}; };
    if (!w.freeplay) {
        return stop(C::FreePlay);
    }
    if (!w.gameState) {
        return stop(C::GameState);
    }
    if (!w.ball) {
        return stop(C::Ball);
    }
    if (!w.car) {
        return stop(C::Car);
    }
    if (w.wheels < rules::wheelsNeeded) {
        return stop(C::Wheels);
    }
    if (w.ground) {
        return stop(C::NoGround);
    }
    if (w.counted < rules::cooldownTicks) {
        return stop(C::Cooldown);
    }
    // Along car-to-ball, each step rounded to float, the division first.
    const float dx = w.ball->x - w.car->x;
    const float dy = w.ball->y - w.car->y;
    const float dz = w.ball->z - w.car->z;
    const float sum = (dx * dx + dy * dy) + dz * dz;
    const float length = std::sqrt(sum);
    // Differences near 2e19 overflow to infinity when squared, and tiny ones such as 1e-30
    // underflow to zero, so two distinct spots can end here too.
    if (!std::isfinite(length) || length == 0.0F) {
        return stop(C::Distance); // no direction to push in
    }
    // Differences of 300, 400 and 0 give length 500 and a push of 600, 800 and 0.
    return ShotJudgement{std::nullopt, Vector{dx / length * rules::push, dy / length * rules::push,
                                              dz / length * rules::push}};
}

} // namespace orbflick::host
