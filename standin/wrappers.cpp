// The SDK members a plugin imports, implemented over the scriptable world.
#include "standin/world.h"

#include "call_note.h"

#include <string>

using standin::Call;
using standin::Op;
using standin::Target;
using standin::World;

namespace standin {
namespace {

std::string quoted(const std::string& text) {
    return '"' + text + '"';
}
std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace
} // namespace standin

namespace {

// Every world these wrappers are handed is the stand-in's.
World* in(SdkWorld* world) {
    // An unchecked downcast: nothing at run time would notice another kind of SdkWorld. Callers
    // test world_ for null before they use the result.
    return static_cast<World*>(world);
}

// Takes the numeric value of an actor's Kind, so the cases must stay in step with that
// enumeration; a value other than 0 and 1 is taken for a car.
Target targetOf(std::uint8_t kind) {
    switch (kind) {
    case 0:
        return Target::Server;
    case 1:
        return Target::Ball;
    default:
        return Target::Car;
    }
}

} // namespace

// ---- ActorWrapper ---------------------------------------------------------------------------

ActorWrapper::ActorWrapper(SdkWorld* world, Kind kind, std::uint32_t serial, bool valid)
    : world_(world), serial_(serial), kind_(kind), valid_(valid) {
    // A wrapper made without a world is not counted. The destructors of the car, ball and server
    // wrappers make the same test before wrapperGone counts down, which keeps liveWrappers_
    // balanced.
    if (world_ != nullptr) {
        ++in(world_)->liveWrappers_;
    }
}

// The other fallible calls follow the same order: note the call, give a neutral result if there is
// no world, enter, act, record. Because enter comes before the scene is read or changed, an
// injected fault leaves the scene untouched. It also journals the throwing call itself, so record
// is reached only by calls that did not throw, and no call is journaled twice.
Vector ActorWrapper::GetLocation() const {
    const standin::NotedCall noted(Op::GetLocation);
    if (world_ == nullptr) {
        return {};
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    in(world_)->enter(Op::GetLocation, target, serial_);
    Vector location{};
    const standin::Scene& scene = in(world_)->scene;
    // valid_ was fixed when the wrapper was made, while the scene may have changed since, so both
    // are tested. A car wrapper whose car has been taken out of the scene reads a zero vector, as
    // a server wrapper does.
    if (valid_ && kind_ == Kind::Car && scene.car) {
        location = scene.car->location;
    } else if (valid_ && kind_ == Kind::Ball && scene.ball) {
        location = scene.ball->location;
    }
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetLocation, target, serial_, {}, standin::formatVector(location)});
    }
    return location;
}

Vector ActorWrapper::GetVelocity() const {
    const standin::NotedCall noted(Op::GetVelocity);
    if (world_ == nullptr) {
        return {};
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    in(world_)->enter(Op::GetVelocity, target, serial_);
    Vector velocity{};
    // Only the scene's ball has a velocity. A car or server wrapper gets a zero vector, and the
    // call is journaled with that result.
    if (valid_ && kind_ == Kind::Ball && in(world_)->scene.ball) {
        velocity = in(world_)->scene.ball->velocity;
    }
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetVelocity, target, serial_, {}, standin::formatVector(velocity)});
    }
    return velocity;
}

void ActorWrapper::SetVelocity(Vector velocity) {
    const standin::NotedCall noted(Op::SetVelocity);
    if (world_ == nullptr) {
        return;
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    // Formatted once for both enter and record, so the journal shows the same arguments whether or
    // not the call throws. The text is built only when a journal or listener wants it, which
    // spares other runs the formatting.
    const std::string arguments =
        in(world_)->wants() ? standin::formatVector(velocity) : std::string();
    in(world_)->enter(Op::SetVelocity, target, serial_, arguments);
    if (in(world_)->wants()) {
        in(world_)->record(Call{Op::SetVelocity, target, serial_, arguments, {}});
    }
    // On a car or server wrapper the call is journaled but changes nothing. For a ball, the old
    // velocity is copied before the write, and the listener runs last, so it finds the new value
    // already in the scene.
    if (valid_ && kind_ == Kind::Ball && in(world_)->scene.ball) {
        const Vector before = in(world_)->scene.ball->velocity;
        in(world_)->scene.ball->velocity = velocity;
        if (in(world_)->velocityListener_) {
            in(world_)->velocityListener_(before, velocity);
        }
    }
}

// Answers with the validity settled when the wrapper was made, not with the scene as it is now: if
// the car is removed afterwards, its wrapper still converts to true while GetLocation gives zeros.
ActorWrapper::operator bool() const {
    const standin::NotedCall noted(Op::IsValid);
    if (world_ == nullptr) {
        return false;
    }
    const Target target = targetOf(static_cast<std::uint8_t>(kind_));
    in(world_)->enter(Op::IsValid, target, serial_);
    if (in(world_)->wants()) {
        in(world_)->record(Call{Op::IsValid, target, serial_, {}, standin::boolText(valid_)});
    }
    return valid_;
}

// ---- VehicleWrapper, CarWrapper ---------------------------------------------------------------

int VehicleWrapper::GetNumWheelContacts() const {
    const standin::NotedCall noted(Op::GetNumWheelContacts);
    if (world_ == nullptr) {
        return 0;
    }
    in(world_)->enter(Op::GetNumWheelContacts, Target::Car, serial_);
    const int contacts = valid_ && in(world_)->scene.car ? in(world_)->scene.car->wheelContacts : 0;
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetNumWheelContacts, Target::Car, serial_, {}, std::to_string(contacts)});
    }
    return contacts;
}

CarWrapper::CarWrapper(SdkWorld* world, std::uint32_t serial, bool valid)
    : VehicleWrapper(world, Kind::Car, serial, valid) {}

// Does not go through enter: faults_ has slots only for the fallible calls, numbered 0 to 13, and
// DestroyCar is 14. The ball and server destructors report the same way.
CarWrapper::~CarWrapper() {
    const standin::NotedCall noted(Op::DestroyCar);
    if (world_ != nullptr) {
        in(world_)->wrapperGone(Op::DestroyCar, Target::Car, serial_);
    }
}

ControllerInput CarWrapper::GetInput() const {
    const standin::NotedCall noted(Op::GetInput);
    // The scene scripts only inputFlags; the other members keep their value-initialized state.
    ControllerInput input{};
    if (world_ == nullptr) {
        return input;
    }
    in(world_)->enter(Op::GetInput, Target::Car, serial_);
    if (valid_ && in(world_)->scene.car) {
        input.inputFlags = in(world_)->scene.car->inputFlags;
    }
    if (in(world_)->wants()) {
        in(world_)->record(Call{
            Op::GetInput, Target::Car, serial_, {}, "flags " + std::to_string(input.inputFlags)});
    }
    return input;
}

bool CarWrapper::AnyWheelTouchingGround() const {
    const standin::NotedCall noted(Op::AnyWheelTouchingGround);
    if (world_ == nullptr) {
        return false;
    }
    in(world_)->enter(Op::AnyWheelTouchingGround, Target::Car, serial_);
    // Read from the scene's own flag, not derived from wheelContacts, so a scene that sets one
    // must set the other too if they are to agree.
    const bool onGround = valid_ && in(world_)->scene.car && in(world_)->scene.car->wheelOnGround;
    if (in(world_)->wants()) {
        in(world_)->record(Call{
            Op::AnyWheelTouchingGround, Target::Car, serial_, {}, standin::boolText(onGround)});
    }
    return onGround;
}

// ---- BallWrapper, ServerWrapper ----------------------------------------------------------------

BallWrapper::BallWrapper(SdkWorld* world, std::uint32_t serial, bool valid)
    : ActorWrapper(world, Kind::Ball, serial, valid) {}

BallWrapper::~BallWrapper() {
    const standin::NotedCall noted(Op::DestroyBall);
    if (world_ != nullptr) {
        in(world_)->wrapperGone(Op::DestroyBall, Target::Ball, serial_);
    }
}

ServerWrapper::ServerWrapper(SdkWorld* world, std::uint32_t serial, bool valid)
    : ActorWrapper(world, Kind::Server, serial, valid) {}

ServerWrapper::~ServerWrapper() {
    const standin::NotedCall noted(Op::DestroyServer);
    if (world_ != nullptr) {
        in(world_)->wrapperGone(Op::DestroyServer, Target::Server, serial_);
    }
}

BallWrapper ServerWrapper::GetBall() const {
    const standin::NotedCall noted(Op::GetBall);
    if (world_ == nullptr) {
        return BallWrapper(nullptr, 0, false);
    }
    in(world_)->enter(Op::GetBall, Target::Server, serial_);
    // All three must hold at the time of the call. An old server wrapper that was valid gives an
    // invalid ball once the scene's gameState is off.
    const bool valid = valid_ && in(world_)->scene.gameState && in(world_)->scene.ball.has_value();
    // Taken after enter, so a call that throws uses up no number. An invalid ball does get one,
    // which lets the journal name it in later calls.
    const std::uint32_t serial = in(world_)->nextSerial();
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetBall, Target::Server, serial_, {}, "ball#" + std::to_string(serial)});
    }
    return BallWrapper(world_, serial, valid);
}

// ---- GameWrapper ---------------------------------------------------------------------------

GameWrapper::GameWrapper(SdkWorld* world) : world_(world) {}

// When this runs with the world alive, the report includes how many console manager shares are
// left. Once the world has gone, world_ is null and only the process's note records the
// destruction.
GameWrapper::~GameWrapper() {
    const standin::NotedCall noted(Op::DestroyGameWrapper);
    if (world_ != nullptr) {
        in(world_)->hostObjectGone(Op::DestroyGameWrapper);
    }
}

bool GameWrapper::IsInFreeplay() const {
    const standin::NotedCall noted(Op::IsInFreeplay);
    if (world_ == nullptr) {
        return false;
    }
    in(world_)->enter(Op::IsInFreeplay);
    const bool freeplay = in(world_)->scene.freeplay;
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::IsInFreeplay, Target::None, 0, {}, standin::boolText(freeplay)});
    }
    return freeplay;
}

ServerWrapper GameWrapper::GetCurrentGameState() const {
    const standin::NotedCall noted(Op::GetCurrentGameState);
    if (world_ == nullptr) {
        return ServerWrapper(nullptr, 0, false);
    }
    in(world_)->enter(Op::GetCurrentGameState);
    const std::uint32_t serial = in(world_)->nextSerial();
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetCurrentGameState, Target::None, 0, {}, "server#" + std::to_string(serial)});
    }
    // A wrapper is returned even when there is no game state; the caller learns of it by testing
    // the wrapper. The same holds for GetLocalCar without a car.
    return ServerWrapper(world_, serial, in(world_)->scene.gameState);
}

CarWrapper GameWrapper::GetLocalCar() const {
    const standin::NotedCall noted(Op::GetLocalCar);
    if (world_ == nullptr) {
        return CarWrapper(nullptr, 0, false);
    }
    in(world_)->enter(Op::GetLocalCar);
    const std::uint32_t serial = in(world_)->nextSerial();
    if (in(world_)->wants()) {
        in(world_)->record(
            Call{Op::GetLocalCar, Target::None, 0, {}, "car#" + std::to_string(serial)});
    }
    return CarWrapper(world_, serial, in(world_)->scene.car.has_value());
}

void GameWrapper::HookEvent(std::string eventName, std::function<void(std::string)> callback) {
    const standin::NotedCall noted(Op::HookEvent);
    if (world_ == nullptr) {
        return;
    }
    // The text must be copied out before eventName is moved into the hook below.
    const std::string arguments = in(world_)->wants() ? standin::quoted(eventName) : std::string();
    in(world_)->enter(Op::HookEvent, Target::None, 0, arguments);
    if (in(world_)->wants()) {
        in(world_)->record(Call{Op::HookEvent, Target::None, 0, arguments, {}});
    }
    // Reached only if enter did not throw, so a failed call leaves no hook behind. Equal events
    // are not merged: hooking one twice makes raise run both callbacks.
    in(world_)->hooks_.push_back(World::Hook{std::move(eventName), std::move(callback)});
}

// ---- CVarManagerWrapper ------------------------------------------------------------------------

CVarManagerWrapper::CVarManagerWrapper(SdkWorld* world) : world_(world) {}

CVarManagerWrapper::~CVarManagerWrapper() {
    const standin::NotedCall noted(Op::DestroyCVarManager);
    if (world_ != nullptr) {
        in(world_)->hostObjectGone(Op::DestroyCVarManager);
    }
}

void CVarManagerWrapper::registerNotifier(std::string command,
                                          std::function<void(std::vector<std::string>)> callback,
                                          std::string description, unsigned char permissions) {
    const standin::NotedCall noted(Op::RegisterNotifier);
    if (world_ == nullptr) {
        return;
    }
    // For example `"orbflick" "" 0`: an empty description still shows as a pair of quotes, and the
    // permissions byte is printed as a number, not as a character.
    const std::string arguments = in(world_)->wants() ? standin::quoted(command) + ' ' +
                                                            standin::quoted(description) + ' ' +
                                                            std::to_string(permissions)
                                                      : std::string();
    in(world_)->enter(Op::RegisterNotifier, Target::None, 0, arguments);
    if (in(world_)->wants()) {
        in(world_)->record(Call{Op::RegisterNotifier, Target::None, 0, arguments, {}});
    }
    // A name registered again is added beside the first, and runCommand then runs both callbacks
    // in the order they were registered.
    in(world_)->commands_.push_back(World::Command{std::move(command), std::move(callback),
                                                   std::move(description), permissions});
}

void CVarManagerWrapper::log(std::string text) {
    const standin::NotedCall noted(Op::Log);
    if (world_ == nullptr) {
        return;
    }
    const std::string arguments = in(world_)->wants() ? standin::quoted(text) : std::string();
    in(world_)->enter(Op::Log, Target::None, 0, arguments);
    if (in(world_)->wants()) {
        in(world_)->record(Call{Op::Log, Target::None, 0, arguments, {}});
    }
    // The line is kept whether or not the journal is on. As text has been moved from, the listener
    // is given the stored copy.
    in(world_)->console_.push_back(std::move(text));
    if (in(world_)->consoleListener_) {
        in(world_)->consoleListener_(in(world_)->console_.back());
    }
}
