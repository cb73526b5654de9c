/*
 * Tallies what the model played and how its shots ended, and adds up the tallies of several
 * sessions.
 */
#include "rules/statistics.h"

#include "rules/rules.h"

namespace orbflick::host {

void RuleStatistics::played(Statement::Kind kind) {
    ++statements.at(static_cast<std::size_t>(kind));
}

RuleStatistics& RuleStatistics::operator+=(const RuleStatistics& more) {
    std::array<std::int64_t, counts> added{};
    std::size_t at = 0;
    // eachCount walks one object at a time, so the addends are laid out in its order first and
    // matched by position in the second walk.
    eachCount(more, [&](std::int64_t n) { added.at(at++) = n; });
    at = 0;
    eachCount(*this, [&](std::int64_t& n) { n += added.at(at++); });
    return *this;
}

std::int32_t RuleStatistics::edgeTick(std::size_t edge) {
    // With a cooldown of 500, edges 0, 1 and 2 are 499, 500 and 501.
    return rules::cooldownTicks - 1 + static_cast<std::int32_t>(edge);
}

void RuleStatistics::shot(const ShotWorld& world, const ShotJudgement& judgement) {
    ++shots;
    if (judgement.pushes()) {
        ++pushes;
    } else {
        ++stoppedBy.at(static_cast<std::size_t>(*judgement.stop));
    }
    // Only a shot the conditions before it let through is tested against the cooldown.
    if (judgement.stop && *judgement.stop < PushCondition::Cooldown) {
        return;
    }
    // Shots stopped by Cooldown or Distance and those that pushed get here.
    for (std::size_t edge = 0; edge < edges; ++edge) {
        if (world.counted == edgeTick(edge)) {
            ++atCooldownEdge.at(edge);
        }
    }
}

} // namespace orbflick::host
