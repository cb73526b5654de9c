#include "random/generator.h"

#include "rules/rules.h"

#include <limits>
#include <string>

namespace orbflick::host {

Statement Generator::next(const ReferenceModel& model) {
    Statement s;
    const std::uint64_t roll = random_.below(100);
    if (roll < 2) {
        // Now and then the plugin or the whole module goes and comes back.
        s.kind = random_.chance(50)     ? Statement::Kind::ModuleReload
                 : model.pluginLoaded() ? Statement::Kind::PluginUnload
                                        : Statement::Kind::PluginLoad;
    } else if (roll < 12) {
        edge(s, model);
    } else if (roll < 50) {
        s.kind = Statement::Kind::Tick;
        s.count = random_.chance(90) ? static_cast<std::int64_t>(1 + random_.below(40))
                                     : static_cast<std::int64_t>(1 + random_.below(700));
    } else if (roll < 56) {
        command(s);
    } else {
        worldChange(s, model.carAt(), model.ballAt());
    }
    return s;
}

void Generator::command(Statement& s) {
    s.kind = Statement::Kind::Console;
    s.words = {random_.chance(90) ? std::string(rules::command) : "flick"};
    for (std::uint64_t i = random_.below(3); i > 0; --i) {
        s.words.emplace_back("w" + std::to_string(random_.below(10)));
    }
}

// A run of ticks whose last shot comes on a counted tick one short of the cooldown's end, at
// it or one past it; once there, a shot by the command, or a change just before the next
// shot: the ground, the wheels at or below the least that is enough, jump, the car close to
// the ball in a direction of its own.
void Generator::edge(Statement& s, const ReferenceModel& model) {
    const std::int32_t target =
        rules::cooldownTicks - 1 + static_cast<std::int32_t>(random_.below(3));
    if (model.counted() <= target) {
        s.kind = Statement::Kind::Tick;
        s.count = target + 1 - model.counted();
        return;
    }
    switch (random_.below(5)) {
    case 0:
        command(s);
        break;
    case 3: { // the car moved close to the ball, in any direction
        const Vector ball = model.ballAt();
        s.kind = Statement::Kind::CarAt;
        s.vector = {ball.x + random_.between(-300, 300), ball.y + random_.between(-300, 300),
                    ball.z + random_.between(-300, 300)};
        break;
    }
    case 1:
        s.kind = Statement::Kind::CarGround;
        s.flag = random_.chance(30);
        break;
    case 2:
        s.kind = Statement::Kind::CarWheels;
        s.count = rules::wheelsNeeded - static_cast<std::int64_t>(random_.below(2));
        break;
    default:
        s.kind = Statement::Kind::Jump;
        s.flag = random_.chance(70);
        break;
    }
}

Vector Generator::location(const Vector& other) {
    switch (random_.below(22)) {
    case 0:
        return other; // the same spot
    case 1:
        return {other.x, other.y, other.z + 1}; // touching
    case 2: {
        const float far = random_.chance(50) ? 2e19F : 3e38F; // the sum of squares overflows
        return {random_.chance(50) ? far : -far, 0, 0};
    }
    case 3:
        return {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    case 4:
        return {std::numeric_limits<float>::infinity(), 1, 1};
    case 5: // close: a small step away in any direction
        return {other.x + random_.between(-2, 2), other.y + random_.between(-2, 2),
                other.z + random_.between(-2, 2)};
    case 6: // far, yet near enough to measure and push along
        return {random_.between(-1e6F, 1e6F), random_.between(-1e6F, 1e6F),
                random_.between(0, 1e5F)};
    default:
        return {random_.between(-5000, 5000), random_.between(-5000, 5000),
                random_.between(0, 2000)};
    }
}

void Generator::worldChange(Statement& s, const Vector& carAt, const Vector& ballAt) {
    using K = Statement::Kind;
    switch (random_.below(11)) {
    case 0:
        s.kind = K::Freeplay;
        s.flag = random_.chance(85);
        break;
    case 1:
        s.kind = K::GameState;
        s.flag = random_.chance(85);
        break;
    case 2:
        s.kind = random_.chance(90) ? K::BallAt : K::BallNone;
        s.vector = location(carAt);
        break;
    case 3:
        s.kind = K::BallVelocity;
        s.vector = {random_.between(-3000, 3000), random_.between(-3000, 3000),
                    random_.between(-3000, 3000)};
        break;
    case 4:
    case 5:
        s.kind = random_.chance(90) ? K::CarAt : K::CarNone;
        s.vector = location(ballAt);
        break;
    case 6:
    case 7:
        s.kind = K::CarWheels;
        s.count = random_.chance(75) ? static_cast<std::int64_t>(2 + random_.below(3))
                                     : static_cast<std::int64_t>(random_.below(2));
        break;
    case 8:
        s.kind = K::CarGround;
        s.flag = random_.chance(20);
        break;
    default:
        s.kind = K::Jump;
        s.flag = random_.chance(80);
        break;
    }
}

} // namespace orbflick::host
