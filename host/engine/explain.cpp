/*
 * Compares what the plugin did on a tick or command with what the rules say about the same world,
 * and prints where they part. begin() clears the notes, onCall() records the host calls made in
 * between, and end() judges them and clears the notes again. Shots without a push are gathered
 * into a run that is held back until flush() or a shot that does not fit it.
 */
#include "engine/explain.h"

#include "rules/rules.h"

#include <algorithm>
#include <ostream>

namespace orbflick::host {

namespace {

ShotWorld shotWorld(const standin::Scene& scene, std::int32_t counted) {
    ShotWorld world;
    world.freeplay = scene.freeplay;
    world.gameState = scene.gameState;
    // Without a ball or a car the fields keep the defaults of ShotWorld, and the judgement starts
    // from those.
    if (scene.ball) {
        world.ball = scene.ball->location;
    }
    if (scene.car) {
        world.car = scene.car->location;
        world.wheels = scene.car->wheelContacts;
        world.ground = scene.car->wheelOnGround;
    }
    world.counted = counted;
    return world;
}

std::string cooldownText(std::int64_t first, std::int64_t last) {
    return "cooldown: " + std::to_string(first) +
           (last != first ? " to " + std::to_string(last) : "") + " of " +
           std::to_string(rules::cooldownTicks) + " counted ticks";
}

// The rules' reason for no push; "" for the cooldown, whose counts go with the ticks.
std::string reason(PushCondition condition, const ShotWorld& world) {
    const std::vector<PushConditionText>& all = pushConditions();
    // The condition must be listed in pushConditions(), because the search result is used
    // directly.
    const std::string& unmet =
        std::find_if(all.begin(), all.end(), [condition](const PushConditionText& c) {
            return c.condition == condition;
        })->unmet;
    if (condition == PushCondition::Wheels) {
        return std::to_string(world.wheels) + (world.wheels == 1 ? " wheel " : " wheels ") + unmet;
    }
    return unmet;
}

std::string when(bool byCommand, std::int64_t tick) {
    return (byCommand ? "by command after tick " : "on tick ") + std::to_string(tick);
}

} // namespace

void ShotExplainer::begin() {
    pushed_ = false;
    last_.reset();
}

void ShotExplainer::onCall(const standin::Call& call) {
    if (!standin::isFallible(call.op)) {
        return; // a wrapper or host object ending is no step of the plugin's
    }
    last_ = call;
    // A call that threw set no velocity, so it counts as the last step but not as a push.
    if (call.op == standin::Op::SetVelocity && !call.threw) {
        pushed_ = true;
    }
}

std::string ShotExplainer::stoppedAt() const {
    if (!last_) {
        return "the plugin made no host call";
    }
    std::string out = "the plugin stopped after " + std::string(standin::opName(last_->op));
    if (last_->threw) {
        out += ", which threw";
    } else if (!last_->result.empty()) {
        out += " answered " + last_->result;
    }
    return out;
}

void ShotExplainer::end(bool byCommand, std::int64_t tick, bool reached,
                        const standin::Scene& scene, std::int32_t counted) {
    const bool car = scene.car.has_value();
    const bool jump = car && (scene.car->inputFlags & inputFlagJump) != 0;
    // A command is a shot even with no car or jump; a tick needs both.
    const bool shot = reached && (byCommand || jump);
    const ShotWorld world = shotWorld(scene, counted);
    const ShotJudgement judged = judgeShot(world);
    if (pushed_ && (!shot || !judged.pushes())) {
        // The order matters: judged.stop is read last, when the plugin was reached and a shot was
        // made, so the rules must have named a stop.
        std::string why = !reached ? "not the command " + std::string(rules::command)
                          : !shot  ? (car ? "jump off" : "no car")
                                   : reason(*judged.stop, world);
        if (why.empty()) {
            why = cooldownText(counted, counted);
        }
        out_ << "[host] push " << when(byCommand, tick) << " where the rules make none: " << why
             << std::endl;
    } else if (!pushed_ && shot) {
        add(byCommand, tick,
            judged.pushes()
                ? "every condition held: the rules push here, the plugin did not; " + stoppedAt()
                : reason(*judged.stop, world),
            counted);
    }
    begin();
}

void ShotExplainer::add(bool byCommand, std::int64_t tick, const std::string& why,
                        std::int32_t counted) {
    // Cooldown shots share the empty reason and so merge while their counts move on. Ticks need
    // not be adjacent: shots on 10 and 12 with jump off on 11 still read "on ticks 10 to 12".
    if (run_ && !byCommand && !run_->byCommand && run_->reason == why) {
        run_->lastTick = tick;
        run_->lastCount = counted;
        return;
    }
    flush();
    run_ = Run{byCommand, why, tick, tick, counted, counted};
}

void ShotExplainer::flush() {
    if (!run_) {
        return;
    }
    const Run& r = *run_;
    out_ << "[host] no push "
         << (r.firstTick == r.lastTick
                 ? when(r.byCommand, r.firstTick)
                 : "on ticks " + std::to_string(r.firstTick) + " to " + std::to_string(r.lastTick))
         << ": " << (r.reason.empty() ? cooldownText(r.firstCount, r.lastCount) : r.reason)
         << std::endl;
    run_.reset();
}

} // namespace orbflick::host
