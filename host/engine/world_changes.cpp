/*
 * Applies world statements to the scene and prints the scene back as such statements. A ball or
 * car taken out of the scene is kept aside in ball_ or car_, and while it is away its settings are
 * changed and shown there. A location statement puts the kept body back with those settings.
 */
#include "engine/world_changes.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace orbflick::host {

namespace {

using K = Statement::Kind;

// The statement of that kind with the value given, written as the scenario language writes it.
std::string wordsLine(K kind) {
    Statement s;
    s.kind = kind;
    return toText(s);
}

std::string choiceLine(K kind, bool flag) {
    Statement s;
    s.kind = kind;
    s.flag = flag;
    return toText(s);
}

std::string vectorLine(K kind, const Vector& vector) {
    Statement s;
    s.kind = kind;
    s.vector = vector;
    return toText(s);
}

std::string countLine(K kind, std::int64_t count) {
    Statement s;
    s.kind = kind;
    s.count = count;
    return toText(s);
}

} // namespace

void WorldChanges::play(const Statement& s) {
    // Each reference names the body in the scene if there is one, else the kept one, so the cases
    // below need not ask which.
    standin::Car& car = scene_.car ? *scene_.car : car_;
    standin::Ball& ball = scene_.ball ? *scene_.ball : ball_;
    switch (s.kind) {
    case K::Freeplay:
        scene_.freeplay = s.flag;
        break;
    case K::GameState:
        scene_.gameState = s.flag;
        break;
    case K::BallAt:
        ball.location = s.vector;
        // For an absent ball this copies the kept one into the scene: velocity set while it was
        // away comes back with it. For a present ball it assigns the ball to itself, which changes
        // nothing.
        scene_.ball = ball;
        break;
    case K::BallVelocity:
        ball.velocity = s.vector;
        break;
    case K::BallNone:
        // A second "none" finds no ball and leaves the kept copy as it was.
        if (scene_.ball) {
            ball_ = *scene_.ball;
            scene_.ball.reset();
        }
        break;
    case K::CarAt:
        car.location = s.vector;
        scene_.car = car;
        break;
    case K::CarNone:
        if (scene_.car) {
            car_ = *scene_.car;
            scene_.car.reset();
        }
        break;
    case K::CarWheels:
        car.wheelContacts = static_cast<int>(s.count);
        break;
    case K::CarGround:
        car.wheelOnGround = s.flag;
        break;
    case K::Jump:
        // Only the jump bit changes; the other input flags stay as they are.
        car.inputFlags =
            s.flag ? (car.inputFlags | inputFlagJump) : (car.inputFlags & ~inputFlagJump);
        break;
    default:
        break;
    }
}

void WorldChanges::show(std::ostream& out) const {
    out << choiceLine(K::Freeplay, scene_.freeplay) << '\n'
        << choiceLine(K::GameState, scene_.gameState) << '\n';
    // An absent body's location is set again by whatever brings it back: only the rest is kept.
    const standin::Ball& ball = scene_.ball ? *scene_.ball : ball_;
    // Replayed in this order, "none" sets the ball aside first, and the velocity line then reaches
    // the kept one.
    out << (scene_.ball
                ? vectorLine(K::BallAt, ball.location)
                : wordsLine(K::BallNone) + "  # keeps the line below for when it comes back")
        << '\n'
        << vectorLine(K::BallVelocity, ball.velocity) << '\n';
    const standin::Car& car = scene_.car ? *scene_.car : car_;
    out << (scene_.car ? vectorLine(K::CarAt, car.location)
                       : wordsLine(K::CarNone) + "  # keeps the lines below for when it comes back")
        << '\n'
        << countLine(K::CarWheels, car.wheelContacts) << '\n'
        << choiceLine(K::CarGround, car.wheelOnGround) << '\n'
        << choiceLine(K::Jump, (car.inputFlags & inputFlagJump) != 0) << '\n';
}

} // namespace orbflick::host
