// In a file of its own, so that its {fmt} code does not change how the compiler treats the
// other baselines.
#include "rules_baseline.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

void pushWithRules(GameWrapper& game, CVarManagerWrapper& console) {
    const CarWrapper car = game.GetLocalCar();
    if (!car) {
        return;
    }
    const ControllerInput input = car.GetInput();
    if ((input.inputFlags & inputFlagJump) == 0) {
        return;
    }
    if (!game.IsInFreeplay()) {
        return;
    }
    const ServerWrapper server = game.GetCurrentGameState();
    if (!server) {
        return;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        return;
    }
    const CarWrapper shooter = game.GetLocalCar();
    if (!shooter) {
        return;
    }
    const Vector from = shooter.GetLocation();
    const Vector to = ball.GetLocation();
    if (shooter.GetNumWheelContacts() < 2) {
        return;
    }
    if (shooter.AnyWheelTouchingGround()) {
        return;
    }
    // Single precision, each step rounded on its own (the build turns contraction off).
    const Vector d{to.x - from.x, to.y - from.y, to.z - from.z};
    float sum = d.x * d.x + d.y * d.y;
    sum = sum + d.z * d.z;
    const float length = std::sqrt(sum);
    if (!(length > 0.0F) || !std::isfinite(length)) {
        return;
    }
    const Vector push{d.x / length * 1000.0F, d.y / length * 1000.0F, d.z / length * 1000.0F};
    const Vector v = ball.GetVelocity();
    ball.SetVelocity(Vector{v.x + push.x, v.y + push.y, v.z + push.z});
    // The line is a format string parsed when the push happens, as the plugin's log channel does.
    const std::string_view line = "I'm shooting!";
    console.log(fmt::vformat(fmt::string_view(line.data(), line.size()), fmt::format_args{}));
}
