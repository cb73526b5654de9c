#include "rules/model.h"

#include "rules/rules.h"
#include "rules/shot.h"

#include <limits>

namespace orbflick::host {

ReferenceModel::ReferenceModel() : console_{std::string(rules::greeting)} {}

std::optional<Vector> ReferenceModel::ballVelocity() const {
    return ballPresent_ ? std::optional<Vector>(ball_.velocity) : std::nullopt;
}

void ReferenceModel::apply(const Statement& s) {
    using K = Statement::Kind;
    statistics_.played(s.kind);
    switch (s.kind) {
    case K::Tick:
        for (std::int64_t i = 0; i < s.count; ++i) {
            tick();
        }
        break;
    case K::Console:
        // The command ignores its words and counts no tick.
        if (loaded_ && s.words.front() == rules::command) {
            tryShot();
        }
        break;
    // The counter belongs to the module: a new plugin object finds it as the last one left it.
    case K::PluginUnload:
        loaded_ = false;
        break;
    case K::PluginLoad:
        loaded_ = true;
        console_.emplace_back(rules::greeting);
        break;
    case K::ModuleReload:
        counter_ = 0;
        loaded_ = true;
        console_.emplace_back(rules::greeting);
        break;
    default:
        change(s);
        break;
    }
}

void ReferenceModel::change(const Statement& s) {
    using K = Statement::Kind;
    switch (s.kind) {
    case K::Freeplay:
        freeplay_ = s.flag;
        break;
    case K::GameState:
        gameState_ = s.flag;
        break;
    case K::BallAt:
        ball_.location = s.vector;
        ballPresent_ = true;
        break;
    case K::BallVelocity:
        ball_.velocity = s.vector;
        break;
    case K::BallNone:
        ballPresent_ = false;
        break;
    case K::CarAt:
        car_.location = s.vector;
        carPresent_ = true;
        break;
    case K::CarNone:
        carPresent_ = false;
        break;
    case K::CarWheels:
        car_.wheels = static_cast<int>(s.count);
        break;
    case K::CarGround:
        car_.ground = s.flag;
        break;
    case K::Jump:
        car_.jump = s.flag;
        break;
    default:
        break; // expectations, faults and help change nothing the plugin sees
    }
}

void ReferenceModel::tick() {
    if (loaded_) {
        tickEvent(); // else the tick event reaches nothing
    }
}

void ReferenceModel::tickEvent() {
    // A tick counts only with a local car; jump tries a shot before the tick is counted.
    if (!carPresent_) {
        return;
    }
    if (car_.jump) {
        tryShot();
    }
    if (counter_ < std::numeric_limits<std::int32_t>::max()) {
        ++counter_;
    }
}

void ReferenceModel::tryShot() {
    const ShotWorld world{
        .freeplay = freeplay_,
        .gameState = gameState_,
        .ball = ballPresent_ ? std::optional<Vector>(ball_.location) : std::nullopt,
        .car = carPresent_ ? std::optional<Vector>(car_.location) : std::nullopt,
        .wheels = car_.wheels,
        .ground = car_.ground,
        .counted = counter_,
    };
    const ShotJudgement shot = judgeShot(world);
    statistics_.shot(world, shot);
    if (!shot.pushes()) {
        return; // no push, no line, the counter stays
    }
    ball_.velocity.x += shot.push.x;
    ball_.velocity.y += shot.push.y;
    ball_.velocity.z += shot.push.z;
    console_.emplace_back(rules::shotLine);
    counter_ = 0;
}

} // namespace orbflick::host
