#pragma once

// What a session reached of the rules, as the model counts it: the statements it played, how
// its shots ended, and how many came to the cooldown on the counted ticks about its end. A
// random session that never reached a condition or an edge proves nothing about it.

#include "language/scenario.h"
#include "rules/shot.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orbflick::host {

struct RuleStatistics {
    static constexpr std::size_t kinds = static_cast<std::size_t>(Statement::Kind::Exit) + 1;
    static constexpr std::size_t conditions = static_cast<std::size_t>(PushCondition::Distance) + 1;
    // The counted ticks about the cooldown's end a shot is looked at on: one short of it, at
    // it, one past it.
    static constexpr std::size_t edges = 3;

    std::array<std::int64_t, kinds> statements{}; // by kind
    std::int64_t shots = 0;
    std::int64_t pushes = 0;
    std::array<std::int64_t, conditions> stoppedBy{}; // the first condition a shot did not meet
    // Shots that met every condition before the cooldown, by the counted tick they came on.
    std::array<std::int64_t, edges> atCooldownEdge{};

    void played(Statement::Kind kind);
    void shot(const ShotWorld& world, const ShotJudgement& judgement);
    // The counted tick edge E (0, 1, 2) stands for.
    [[nodiscard]] static std::int32_t edgeTick(std::size_t edge);

    // Every count, in one order, for what copies or sums them all.
    static constexpr std::size_t counts = kinds + 2 + conditions + edges;
    template <typename Statistics, typename Each> static void eachCount(Statistics& s, Each each) {
        for (auto& n : s.statements) {
            each(n);
        }
        each(s.shots);
        each(s.pushes);
        for (auto& n : s.stoppedBy) {
            each(n);
        }
        for (auto& n : s.atCooldownEdge) {
            each(n);
        }
    }
    RuleStatistics& operator+=(const RuleStatistics& more);
};

} // namespace orbflick::host
